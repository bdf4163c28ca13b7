import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// Asks before the meeting's calendar event is removed, in the words of whose event it is. The wording is read
// afresh while the dialog shows: when the event is gone it offers only "Keep meeting" under "Remove meeting".
Popup {
    id: root
    required property WorkspacePage page
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    width: 340
    padding: 20
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.18) }
    background: Rectangle {
        radius: 12
        color: Env.colors.surface
        border.width: 1
        border.color: Env.colors.line
    }
    contentItem: Column {
        spacing: 8
        Text {
            objectName: "removalTitle"
            width: root.availableWidth
            text: root.page.removalTitle
            textFormat: Text.PlainText
            font: Theme.heading
            color: Env.colors.ink
            wrapMode: Text.WordWrap
        }
        Text {
            visible: text.length > 0
            width: root.availableWidth
            text: root.page.removalMessage
            textFormat: Text.PlainText
            font: Theme.body
            color: Env.colors.muted
            wrapMode: Text.WordWrap
        }
        Item { width: 1; height: 8 }
        Row {
            anchors.right: parent.right
            spacing: 8
            SecondaryButton {
                objectName: "keepButton"
                text: "Keep meeting"
                onClicked: root.close()
            }
            SecondaryButton {
                objectName: "removeButton"
                visible: root.page.hasEvent
                destructive: true
                text: root.page.removalTitle
                onClicked: {
                    root.close()
                    root.page.removeEvent()
                }
            }
        }
    }
}
