import QtQuick
import QtQuick.Window
import Mivo.Recordings

// The full-screen player window's content: the regular movie player over the whole window, captions allowed,
// its switch reading "Exit full screen". Escape leaves full screen, which closes the window; Space plays or
// pauses, Left and Right skip 10 s, as on the Recording tab.
Window {
    id: root
    required property PlaybackModel playback
    color: "black"
    title: "Recording"

    MeetingPlayer {
        anchors.fill: parent
        playback: root.playback
        compact: false
        inFullScreen: true
        showsCaptions: true
    }
    Shortcut {
        sequence: "Escape"
        onActivated: PlayerWindow.close()
    }
    Shortcut {
        objectName: "playPause"
        sequence: "Space"
        onActivated: root.playback.togglePlay()
    }
    Shortcut {
        sequence: "Left"
        onActivated: root.playback.skip(-10)
    }
    Shortcut {
        sequence: "Right"
        onActivated: root.playback.skip(10)
    }
}
