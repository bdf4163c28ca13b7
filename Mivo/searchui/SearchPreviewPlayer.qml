import QtQuick
import Mivo.Recordings
import Mivo.SearchUi

// The preview's inline player, made while the preview has its recording loaded. It lives in a file of its own
// because Qt 6.4's Loader makes no component of a file whose components are bound (the pane's are).
Loader {
    id: root
    required property SearchPreviewMedia media
    property bool shown: true
    active: shown && media.playback !== null
    sourceComponent: MeetingPlayer {
        playback: root.media.playback /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
        compact: true
        showsCaptions: true
    }
}
