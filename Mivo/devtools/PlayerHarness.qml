import QtQuick
import QtQuick.Window
import Mivo.Ui
import Mivo.Recordings

// The recording player alone in a window, with its action row and the keys a page would bind.
Window {
    id: root
    required property PlaybackModel playback
    required property RecordingActions actions
    width: 808
    height: 560
    color: Env.colors.bg
    title: "Mivo player"

    Column {
        x: 24
        y: 24
        spacing: 16
        RecordingPlayer {
            width: 760
            playback: root.playback
            actions: root.actions
            showsTranscriptButton: true
        }
        Row {
            width: 760
            layoutDirection: Qt.RightToLeft
            PlaybackActions { actions: root.actions }
        }
    }
    Shortcut { sequence: "Space"; onActivated: root.playback.togglePlay() }
    Shortcut { sequence: "Left"; onActivated: root.playback.skip(-10) }
    Shortcut { sequence: "Right"; onActivated: root.playback.skip(10) }
}
