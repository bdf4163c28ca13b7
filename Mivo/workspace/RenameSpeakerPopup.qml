import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// The content item names its parts by id, so it is made at once rather than deferred (it is always shown).
// qmllint disable deferred-property-id

// "Who is this?": names one line of the other side, or every line of its speaker.
Popup {
    id: root
    required property RecordingTab tab
    required property int row
    property var form: ({})
    readonly property bool onlyThisLine: root.form.onlyThisLine === true
    readonly property bool blank: field.text.trim().length === 0
    width: 300
    padding: 16
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: {
        root.form = root.tab.renameForm(root.row)
        field.text = root.form.name || ""
        field.takeFocus()
    }
    background: Rectangle {
        radius: 10
        color: Env.colors.surface
        border.width: 1
        border.color: Env.colors.line
    }
    function rename(allLines) {
        root.tab.rename(root.row, field.text, allLines)
        root.close()
    }

    contentItem: Column {
        spacing: 12
        Text {
            text: "Who is this?"
            textFormat: Text.PlainText
            font: Theme.bodyStrong
            color: Env.colors.ink
        }
        TolvaTextField {
            id: field
            objectName: "renameField"
            width: parent.width
            placeholder: "Name"
            icon: "person"
            onAccepted: root.rename(!root.onlyThisLine)
        }
        FlowChips {
            items: root.tab.candidateNames
            onPick: name => {
                field.text = name
                root.rename(!root.onlyThisLine)
            }
        }
        Item {
            width: parent.width
            height: 30
            enabled: !root.blank
            SecondaryButton {
                visible: !root.onlyThisLine
                anchors.left: parent.left
                text: "Just this line"
                onClicked: root.rename(false)
            }
            PrimaryButton {
                objectName: "renameAll"
                anchors.right: parent.right
                text: root.onlyThisLine ? "Name this line" : "Rename all"
                onClicked: root.rename(!root.onlyThisLine)
            }
        }
    }
}
