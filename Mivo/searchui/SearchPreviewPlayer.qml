import QtQuick
import Mivo.SearchUi

// The preview's inline player, made while the preview has its recording loaded.
Loader {
    id: root
    required property SearchPreviewMedia media
    property bool shown: true
    // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
    readonly property bool wanted: shown && media.playback !== null
    active: wanted
    onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Recordings/MeetingPlayer.qml",
                                                    {playback: Qt.binding(() => root.media.playback), compact: true, showsCaptions: true})
}
