import QtQuick
import Mivo.Ui
import Mivo.Recordings

// A meeting's recording on its Recording tab: the movie player in a black 16:9 card with rounded corners, the
// options menu in its corner and, when asked for, a "Transcript" button under it. It tells the playback model
// whether the card is in view (at least 15 % of it inside `viewport`), which the transcript list reads.
Column {
    id: root
    // The movie's model; none while no movie is loaded (the card is then an empty black rectangle).
    required property PlaybackModel playback
    // The meeting's actions; none without a meeting.
    property RecordingActions actions: null
    // The "Transcript" button under the card, and what it does.
    property bool showsTranscriptButton: false
    signal showTranscript()
    // The scroll view the card sits in; none: always in view.
    property Item viewport: null
    // The colour around the card, which its rounded corners show.
    property color backdrop: Env.colors.bg

    property bool onScreen: true
    readonly property bool sample: actions !== null && actions.isSample

    spacing: 8
    width: Math.min(760, parent ? parent.width : 760)

    function measure() {
        if (!root.viewport) {
            root.onScreen = true
            return
        }
        const box = card.mapToItem(root.viewport, 0, 0, card.width, card.height)
        root.onScreen = chrome.visibleFraction(box, Qt.rect(0, 0, root.viewport.width, root.viewport.height)) >= 0.15
    }
    onOnScreenChanged: if (root.playback) root.playback.playerOnScreen = root.onScreen
    onPlaybackChanged: if (root.playback) root.playback.playerOnScreen = root.onScreen
    Connections {
        target: root.viewport
        ignoreUnknownSignals: true
        function onContentYChanged() { root.measure() }
        function onHeightChanged() { root.measure() }
    }
    PlayerChrome { id: chrome }

    Item {
        id: card
        width: root.width
        height: width * 9 / 16
        Rectangle {
            anchors.fill: parent
            color: "black"
        }
        Loader {
            anchors.fill: parent
            // Made from its file as it comes on: at creation, before the Loader completes, like a component of its own.
            readonly property bool wanted: root.playback !== null
            active: wanted
            onWantedChanged: if (wanted && !item) setSource("qrc:/qt/qml/Mivo/Recordings/MeetingPlayer.qml", {
                playback: Qt.binding(() => root.playback),
                compact: false,
                inFullScreen: false,
                showsCaptions: Qt.binding(() => !root.sample)
            })
        }
        PlayerMenu {
            visible: root.actions !== null && !root.sample
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.margins: 10
            actions: root.actions
        }
        // The rounded corners: the backdrop laid over what lies outside a radius of 14.
        Rectangle {
            anchors.fill: parent
            anchors.margins: -8
            radius: 22
            color: "transparent"
            border.width: 8
            border.color: root.backdrop
        }
    }
    Item {
        visible: root.showsTranscriptButton
        width: root.width
        height: transcriptButton.height
        TertiaryButton {
            id: transcriptButton
            anchors.right: parent.right
            text: "Transcript"
            symbol: "captions.bubble"
            onClicked: root.showTranscript()
        }
    }
}
