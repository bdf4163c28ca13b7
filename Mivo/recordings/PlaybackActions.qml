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
        id: download
        text: "Download"
        symbol: "arrow.down.circle"
        onClicked: if (root.actions.hasVideo) saveDialog.open()
    }
    SecondaryButton {
        id: deleteVideo
        text: "Delete video"
        symbol: "trash"
        destructive: true
        enabled: root.actions.canDeleteVideo
        onClicked: root.actions.deleteVideo()
    }
    // The tips lie over their buttons (a button's own children go into its label, where a filling tip breaks it).
    QuickTip { parent: download; anchors.fill: parent; text: "Save a copy of the video" }
    QuickTip { parent: deleteVideo; anchors.fill: parent; text: "Free up space \u2014 the transcript and summary stay" }
    FileDialog {
        id: saveDialog
        fileMode: FileDialog.SaveFile
        currentFolder: root.actions.downloadsFolder
        selectedFile: root.actions.suggestedFile
        onAccepted: root.actions.saveCopy(selectedFile)
    }
}
