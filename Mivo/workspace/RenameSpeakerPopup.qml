import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// "Who is this?": names one line of the other side, or every line of its speaker. Made by the line's row over its
// name when asked for, it opens at once and is gone once closed.
Popup {
    id: root
    required property RecordingTab tab
    required property int row
    readonly property var form: root.tab.renameForm(root.row)
    readonly property bool onlyThisLine: root.form.onlyThisLine === true
    property string typed: root.form.name || ""
    readonly property bool blank: root.typed.trim().length === 0
    y: -height - 6
    width: 300
    padding: 16
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    Component.onCompleted: root.open()
    onAboutToShow: field.takeFocus()
    onClosed: root.destroy()
    background: Rectangle {
        radius: 10
        color: Env.colors.surface
        border.width: 1
        border.color: Env.colors.line
    }
    function rename(allLines) {
        root.tab.rename(root.row, root.typed, allLines)
        root.close()
    }

    // The form is the popup's own child rather than its deferred content item, so its parts are made with it.
    Column {
        width: parent.width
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
            text: root.typed
            onTextChanged: root.typed = field.text
            onAccepted: root.rename(!root.onlyThisLine)
        }
        FlowChips {
            items: root.tab.candidateNames
            onPick: name => {
                root.typed = name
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
