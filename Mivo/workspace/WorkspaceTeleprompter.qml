import QtQuick
import Mivo.Prompter
import Mivo.Workspace

// The meeting page's Teleprompter tab: the prompter's script editor over the open meeting.
Item {
    id: root
    required property WorkspacePage page
    property real paneWidth: width

    TeleprompterTab {
        id: prompterTab
        objectName: "teleprompterTab"
        anchors.fill: parent
        paneWidth: root.paneWidth
        prompter: root.page.prompter
        meetingKey: root.page.meetingKey
    }
    // Where the setup tour points: the script's editor card.
    Item { parent: prompterTab.page.editorCard; anchors.fill: parent; objectName: "tour:script" }
}
