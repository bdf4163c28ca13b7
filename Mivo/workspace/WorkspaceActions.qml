import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The meeting's action buttons in the top bar: copy link (with a link), then the join button, primary until the
// meeting is over, and once it is over "Send recap" as the primary action when a recap can be written. Compact:
// symbols only, the tooltips keep the titles.
Row {
    id: root
    required property WorkspacePage page
    property bool compact: false
    spacing: 8

    SecondaryButton {
        id: copyLink
        objectName: "copyLinkButton"
        visible: root.page.hasLink
        anchors.verticalCenter: parent.verticalCenter
        symbol: "link"
        onClicked: root.page.copyLink()
    }
    PrimaryButton {
        id: join
        objectName: "joinButton"
        visible: !root.page.isOver
        anchors.verticalCenter: parent.verticalCenter
        text: root.compact ? "" : root.page.joinLabel
        onClicked: root.page.join()
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right"
            pointSize: root.compact ? 13.5 : 10.5
            color: Env.colors.inkOnAccent
        }
    }
    SecondaryButton {
        id: joinAfter
        objectName: "joinAfterButton"
        visible: root.page.isOver
        anchors.verticalCenter: parent.verticalCenter
        text: root.compact ? "" : root.page.joinTitle
        onClicked: root.page.join()
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "arrow.up.right"
            pointSize: root.compact ? 13.5 : 10.5
            color: Env.colors.ink
        }
    }
    PrimaryButton {
        id: recap
        objectName: "sendRecapButton"
        visible: root.page.canSendRecap
        anchors.verticalCenter: parent.verticalCenter
        text: root.compact ? "" : "Send recap"
        symbol: "paperplane.fill"
        onClicked: root.page.sendRecap()
    }
    // The tips lie over their buttons (a button's own children go into its label).
    QuickTip { parent: copyLink; anchors.fill: parent; text: "Copy meeting link" }
    QuickTip { parent: join; anchors.fill: parent; text: root.page.joinTitle }
    QuickTip { parent: joinAfter; anchors.fill: parent; text: root.page.joinTitle }
    QuickTip { parent: recap; anchors.fill: parent; text: "Send recap" }
}
