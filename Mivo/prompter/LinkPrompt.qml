import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Prompter

// The sheet in which the user types the link to attach to the selected words: "Attach" (Return) hands the address
// on, with "https://" put in front when it has no scheme; "Cancel" (Escape) closes it and keeps what was typed.
Popup {
    id: root
    required property Prompter prompter
    property alias url: field.text
    signal attach(string address)
    modal: true
    focus: true
    anchors.centerIn: Overlay.overlay
    padding: 22
    closePolicy: Popup.CloseOnEscape
    onOpened: field.takeFocus()
    readonly property bool attachable: root.prompter.linkAttachable(root.url)

    function confirm() {
        if (!root.attachable)
            return
        root.attach(root.prompter.normalisedLink(root.url))
        root.close()
    }

    background: Rectangle {
        color: Env.colors.bg
        radius: 12
        border.width: 1
        border.color: Env.colors.ring
    }
    Column {
        width: 380 - 44
        spacing: 14
        Text { textFormat: Text.PlainText; text: "Attach a link"; font: Theme.title; color: Env.colors.ink }
        TolvaTextField {
            id: field
            width: parent.width
            placeholder: "https://\u2026"
            icon: "link"
            Keys.onReturnPressed: root.confirm()
            Keys.onEnterPressed: root.confirm()
        }
        Row {
            anchors.right: parent.right
            spacing: 8
            SecondaryButton { text: "Cancel"; onClicked: root.close() }
            PrimaryButton { text: "Attach"; enabled: root.attachable; onClicked: root.confirm() }
        }
    }
}
