import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Recordings
import Mivo.Workspace

// The Recording tab: the recording control card, the movie with its header and actions, the deleted-video notice,
// the empty state, then the transcript list. The rows are built lazily as they scroll into view (a transcript of
// three hours holds about 4,000 lines), so the whole tab is one list whose header holds everything above the rows.
// The list's side margins keep the rows in the page's column; the rows take all they show from their model.
Item {
    id: root
    required property WorkspacePage page
    property real paneWidth: width

    readonly property var frame: Theme.pageColumn(root.paneWidth, 0, root.width)
    readonly property real columnX: frame.x + 44
    readonly property real columnWidth: Math.max(0, frame.width - 88)

    RecordingTab {
        id: recordingTab
        objectName: "recordingTab"
        page: root.page
        window: root.Window.window
        onFollow: row => {
            if (recordingTab.followsNow(list.pointerInside))
                list.positionViewAtIndex(row, ListView.Contain)
        }
    }
    Component.onDestruction: recordingTab.release()

    ListView {
        id: list
        objectName: "transcriptList"
        anchors.fill: parent
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled }
        model: recordingTab.rows
        spacing: 2
        reuseItems: true
        // The list never takes the keyboard: Space and the arrows belong to the player, typing to the fields.
        keyNavigationEnabled: false
        currentIndex: -1
        activeFocusOnTab: false
        cacheBuffer: 600
        bottomMargin: 56
        leftMargin: Math.max(0, root.columnX - 12)
        rightMargin: Math.max(0, root.width - root.columnX - root.columnWidth - 12)
        property bool pointerInside: rowsHover.hovered

        HoverHandler { id: rowsHover }
        // Read from its top, the tab stays at its top while what the header carries changes height (the player
        // back in place of the deleted-video notice, the control card coming or going): the list keeps its rows
        // in place, which would push the top of the header, the player's with it, up out of view.
        property bool readFromTop: true
        onContentYChanged: readFromTop = contentY <= originY + 0.5
        onOriginYChanged: if (readFromTop) contentY = originY
        // A scroll by the user (the wheel, a drag, a flick) pauses the following for 5 s. The list's own moves to
        // the current line are not movements. (A wheel handler here would take the wheel from the list.)
        onMovementStarted: recordingTab.userScrolled()

        // Sized by what it carries (`upper` below).
        header: Item {
            width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
            height: childrenRect.y + childrenRect.height + 12
        }
        // Everything above the rows, declared here and carried by the list's header so it scrolls with them.
        Column {
            id: upper
            parent: list.headerItem
            x: 12
            y: 36
            width: root.columnWidth
            spacing: 32

            RecordingControlCard {
                objectName: "recordingControlCard"
                visible: recordingTab.showsCard
                width: parent.width
                tab: recordingTab
            }

            Column {
                objectName: "playerSection"
                visible: recordingTab.showsPlayer
                width: parent.width
                spacing: 10
                Item {
                    width: Math.min(760, parent.width)
                    height: Math.max(playbackOverline.height, playbackActions.height)
                    Overline {
                        id: playbackOverline
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Playback"
                        icon: "play.rectangle.fill"
                        hue: Theme.Violet
                    }
                    PlaybackActions {
                        id: playbackActions
                        objectName: "playbackActions"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: recordingTab.actions !== null
                        actions: recordingTab.actions
                    }
                }
                RecordingPlayer {
                    objectName: "recordingPlayer"
                    // Where the setup tour points at the player.
                    property string tourAnchor: "player"
                    playback: recordingTab.playback
                    actions: recordingTab.actions
                    viewport: list
                    showsTranscriptButton: recordingTab.hasLines
                    onShowTranscript: list.showTranscript()
                }
            }

            Rectangle {
                objectName: "deletedVideoNotice"
                visible: recordingTab.showsDeletedNotice
                width: parent.width
                height: 36
                radius: 8
                color: Env.colors.surface2
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "video.slash"
                        pointSize: 12
                        color: Env.colors.muted
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: recordingTab.deletedNotice
                        textFormat: Text.PlainText
                        font: Theme.caption
                        color: Env.colors.muted
                    }
                }
            }

            // A take recorded before a speech model was here: why it has no transcript, and how to get one.
            EmptyState {
                objectName: "transcriptWait"
                visible: root.page.transcriptWaitTitle.length > 0 && !recordingTab.hasLines
                width: parent.width
                symbol: "waveform"
                title: root.page.transcriptWaitTitle
                detail: root.page.transcriptWaitDetail
                actionTitle: root.page.transcriptWaitAction
                onAction: root.page.downloadSpeechModel()
            }

            EmptyState {
                objectName: "recordingEmptyState"
                visible: recordingTab.showsEmptyState
                width: parent.width
                symbol: "record.circle"
                title: "Nothing recorded yet"
                detail: recordingTab.emptyDetail
            }

            TranscriptHeader {
                id: transcriptHeader
                objectName: "recording-transcript"
                visible: recordingTab.hasLines
                width: parent.width
                tab: recordingTab
            }
        }

        function showTranscript() {
            const headerItem = list.headerItem
            if (!headerItem)
                return
            const target = transcriptTop()
            glide.to = Math.max(list.originY, Math.min(target, list.originY + list.contentHeight - list.height))
            glide.start()
        }
        function transcriptTop() {
            return transcriptHeader.parent ? transcriptHeader.mapToItem(list.contentItem, 0, 0).y : list.originY
        }
        NumberAnimation on contentY {
            id: glide
            running: false
            duration: Theme.quickMs
            easing: Theme.quickEasing
        }

        delegate: TranscriptRowView {
            width: ListView.view.width - ListView.view.leftMargin - ListView.view.rightMargin
        }
    }
}
