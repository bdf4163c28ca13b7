import QtQuick
import Mivo.Ui
import Mivo.Window

// The card of the current call or take: its mark, title and detail, and at most one action. A click on the
// card opens the meeting only when that is the card's action.
Item {
    id: root
    required property WindowModel model
    property real bottomPadding: 0
    readonly property ActivityCard card: model.activity
    readonly property bool present: card.present
    visible: present
    height: present ? box.height + bottomPadding : 0
    Behavior on height { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }

    Rectangle {
        id: box
        width: parent.width
        height: row.implicitHeight + 20
        radius: 10
        color: Env.colors.surface
        border.color: Env.colors.ring
        border.width: 1
        TapHandler { onTapped: root.model.activityClicked() }

        Row {
            id: row
            x: 12
            y: 10
            width: parent.width - 24
            spacing: 8
            Item {
                width: 18
                height: 18
                anchors.verticalCenter: parent.verticalCenter
                readonly property string phase: root.card.phase || ""
                PulsingDot { visible: parent.phase === "recording"; anchors.centerIn: parent; color: Env.colors.red; size: 7 }
                Spinner { visible: parent.phase === "preparing" || parent.phase === "saving"; anchors.centerIn: parent; size: 12 }
                SymbolImage {
                    visible: parent.phase === "detected" || parent.phase === "paused" || parent.phase === "saved"
                             || parent.phase === "attention"
                    anchors.centerIn: parent
                    pointSize: parent.phase === "paused" ? 11 : 15
                    name: parent.phase === "detected" ? "phone.fill" : parent.phase === "paused" ? "pause.fill"
                        : parent.phase === "saved" ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                    color: parent.phase === "detected" || parent.phase === "saved" ? Env.colors.green
                         : parent.phase === "paused" ? Env.colors.amber : Env.colors.red
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 26 - trailing.width - 8
                spacing: 2
                Text {
                    width: parent.width
                    text: root.card.title || ""
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: Env.colors.ink
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: root.card.detail || ""
                    textFormat: Text.PlainText
                    font: Theme.uiFont(11.5, 400)
                    color: root.card.phase === "attention" ? Env.colors.red : Env.colors.muted
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Item {
                id: trailing
                anchors.verticalCenter: parent.verticalCenter
                width: root.card.action === "openMeeting" ? 18 : button.visible ? button.implicitWidth : 0
                height: 28
                SymbolImage {
                    visible: root.card.action === "openMeeting"
                    anchors.centerIn: parent
                    name: "chevron.right"
                    pointSize: 10
                    color: Env.colors.muted
                    QuickTip { anchors.fill: parent; text: "Open recording" }
                }
                TertiaryButton {
                    id: button
                    visible: !!root.card.actionTitle
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.card.actionTitle || ""
                    tinted: !!root.card.tinted
                    onClicked: root.model.activityAction()
                }
            }
        }
    }
}
