import QtQuick
import QtQuick.Controls
import Mivo.Ui

// Asks before a calendar event is removed: the removal title, its message, the destructive button of the same
// title and "Keep meeting". Any way of closing it other than the destructive button keeps the event.
Popup {
    id: root
    property string title
    property string message
    signal confirmed()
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
            width: root.availableWidth
            text: root.title
            textFormat: Text.PlainText
            font: Theme.heading
            color: Env.colors.ink
            wrapMode: Text.WordWrap
        }
        Text {
            width: root.availableWidth
            text: root.message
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
                text: root.title
                destructive: true
                onClicked: {
                    root.close()
                    root.confirmed()
                }
            }
        }
    }
}
