import QtQuick
import QtQuick.Dialogs
import Mivo.Ui
import Mivo.Recordings

// The row under a meeting's player: save a copy of the video where the user picks, and delete the video while
// keeping the meeting (not while its take is being recorded; no question: the status line offers Undo).
Row {
    id: root
    required property RecordingActions actions
    spacing: 8

    SecondaryButton {
        text: "Download"
        symbol: "arrow.down.circle"
        onClicked: if (root.actions.hasVideo) saveDialog.open()
        QuickTip {
            anchors.fill: parent
            text: "Save a copy of the video"
        }
    }
    SecondaryButton {
        text: "Delete video"
        symbol: "trash"
        destructive: true
        enabled: root.actions.canDeleteVideo
        onClicked: root.actions.deleteVideo()
        QuickTip {
            anchors.fill: parent
            text: "Free up space \u2014 the transcript and summary stay"
        }
    }
    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFolder: root.actions.downloadsFolder
        selectedFile: root.actions.suggestedFile
        onAccepted: root.actions.saveCopy(selectedFile)
    }
}
