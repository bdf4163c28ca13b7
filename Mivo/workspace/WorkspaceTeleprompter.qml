import QtQuick
import Mivo.Prompter
import Mivo.Workspace

// The meeting page's Teleprompter tab: the prompter's script editor over the open meeting.
Item {
    id: root
    // Where the setup tour points.
    Item { anchors.fill: parent; objectName: "tour:script" }
    required property WorkspacePage page
    property real paneWidth: width

    TeleprompterTab {
        objectName: "teleprompterTab"
        anchors.fill: parent
        paneWidth: root.paneWidth
        prompter: root.page.prompter
        meetingKey: root.page.meetingKey
    }
}
