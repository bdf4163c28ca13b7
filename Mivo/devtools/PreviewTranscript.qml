import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The transcript block of a meeting page alone: its header and every row, 760 points wide and padded 30, on the
// page background, with no player.
Rectangle {
    id: root
    required property WorkspacePage page
    width: 760
    height: block.implicitHeight + 60
    color: Env.colors.bg

    RecordingTab {
        id: recordingTab
        page: root.page
    }
    Column {
        id: block
        x: 30
        y: 30
        width: root.width - 60
        spacing: 12
        TranscriptHeader {
            width: parent.width
            tab: recordingTab
        }
        Column {
            x: -12
            width: parent.width + 24
            spacing: 2
            Repeater {
                model: recordingTab.rows
                delegate: TranscriptRowView {
                    width: parent ? parent.width : 0
                }
            }
        }
    }
}
