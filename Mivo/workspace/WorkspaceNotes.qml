import QtQuick
import Mivo.Prompter
import Mivo.Workspace

// The meeting page's Notes tab: the prompter's notes editor over the open meeting.
Item {
    id: root
    required property WorkspacePage page
    property real paneWidth: width

    NotesTab {
        objectName: "notesTab"
        anchors.fill: parent
        prompter: root.page.prompter
        meetingKey: root.page.meetingKey
    }
}
