import QtQuick
import Mivo.Ui
import Mivo.Prompter

// The workspace's Teleprompter tab: the meeting's script in the editor, in the page column, with "Show in notch".
PageColumn {
    id: root
    required property Prompter prompter
    required property string meetingKey
    readonly property alias page: tab

    ScriptTab {
        id: tab
        anchors.fill: parent
        prompter: root.prompter
        meetingKey: root.meetingKey
        placeholder: "Type your script here.\n\nSelect any words to highlight them, or attach a link or file."
        headerTrailing: SecondaryButton {
            text: "Show in notch"
            symbol: "rectangle.topthird.inset.filled"
            onClicked: root.prompter.showInNotch(root.meetingKey)
        }
    }
}
