import QtQuick
import Mivo.Ui
import Mivo.Settings

// One system permission: its badge and words, and what can be done about it now: the granted pill, or a button
// that relaunches, repairs, opens the desktop's settings or asks.
Item {
    id: root
    required property SettingsPage page
    // One entry of the page's permission rows.
    required property var row
    implicitHeight: Math.max(words.implicitHeight, 32, control.height) + 24

    IconBadge { id: badge; anchors.verticalCenter: parent.verticalCenter; symbol: root.row.symbol; hue: root.row.hue; size: 32 }
    LineText {
        id: words
        anchors.verticalCenter: parent.verticalCenter
        x: badge.width + 12
        width: root.width - x - 8 - control.width
        title: root.row.title
        detail: root.row.detail
        warning: root.row.warning
    }
    Item {
        id: control
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: root.row.control === "granted" ? pill.width : root.row.control === "reopen" ? reopen.width : ask.width
        height: Math.max(pill.height, ask.height)
        StatusPill { id: pill; visible: root.row.control === "granted"; anchors.right: parent.right; anchors.verticalCenter: parent.verticalCenter; text: root.row.controlText; kind: StatusKind.Ready; filled: true }
        PrimaryButton { id: reopen; visible: root.row.control === "reopen"; anchors.right: parent.right; text: root.row.controlText; onClicked: root.page.reopen() }
        SecondaryButton {
            id: ask
            visible: root.row.control !== "granted" && root.row.control !== "reopen"
            anchors.right: parent.right
            text: root.row.controlText
            onClicked: root.page.grant(root.row.kind)
        }
    }
}
