import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The transcript list's header: its title (dragged out as a text file), the live dot or the language menu, the
// find-speakers button, Copy and the search field; then the waiting voices and, when the search matches nothing,
// the line that says so.
Column {
    id: root
    required property RecordingTab tab
    readonly property bool live: root.tab.isThisRecording
    spacing: 12

    Item {
        width: root.width
        height: 34
        Row {
            id: leading
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Item {
                id: titleBox
                anchors.verticalCenter: parent.verticalCenter
                width: title.implicitWidth
                height: title.implicitHeight
                Drag.active: dragOut.active
                Drag.dragType: Drag.Automatic
                Drag.supportedActions: Qt.CopyAction
                Overline {
                    id: title
                    objectName: "transcriptTitle"
                    text: root.live ? "Live transcript" : "Transcript"
                    icon: "captions.bubble"
                    hue: Theme.Blue
                }
                DragHandler {
                    id: dragOut
                    target: null
                    onActiveChanged: {
                        if (!active)
                            return
                        const file = root.tab.transcriptFile()
                        titleBox.Drag.mimeData = file.toString().length > 0 ? {"text/uri-list": file.toString()} : {}
                    }
                }
                QuickTip { anchors.fill: parent; text: "Drag out as a text file" }
            }
            PulsingDot {
                visible: root.live
                anchors.verticalCenter: parent.verticalCenter
                color: Env.colors.red
                size: 5
            }
            TranscriptLanguageMenu {
                visible: !root.live
                anchors.verticalCenter: parent.verticalCenter
                tab: root.tab
            }
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Text {
                id: finding
                visible: !root.live && root.tab.showsFindSpeakers && root.tab.findingSpeakers
                anchors.verticalCenter: parent.verticalCenter
                text: "Finding speakers…"
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted
            }
            TertiaryButton {
                id: findSpeakers
                objectName: "findSpeakersButton"
                visible: !root.live && root.tab.showsFindSpeakers && !root.tab.findingSpeakers
                anchors.verticalCenter: parent.verticalCenter
                text: "Find speakers"
                symbol: "person.2.wave.2"
                onClicked: root.tab.findSpeakers()
            }
            TertiaryButton {
                id: copyAll
                objectName: "copyTranscriptButton"
                visible: !root.live
                anchors.verticalCenter: parent.verticalCenter
                text: "Copy"
                symbol: "doc.on.doc"
                onClicked: root.tab.copyTranscript()
            }
            TolvaTextField {
                objectName: "transcriptSearch"
                visible: !root.live
                anchors.verticalCenter: parent.verticalCenter
                // 200 points, narrower when the redo's progress row leaves less room beside the title.
                readonly property real room: root.width - leading.width - 16
                                             - (finding.visible ? finding.width + 8 : 0)
                                             - (findSpeakers.visible ? findSpeakers.width + 8 : 0)
                                             - (copyAll.visible ? copyAll.width + 8 : 0)
                width: Math.max(120, Math.min(200, room))
                placeholder: "Search"
                icon: "magnifyingglass"
                onTextChanged: root.tab.query = text
            }
        }
        // The tips lie over their buttons (a button's own children go into its label).
        QuickTip { parent: findSpeakers; anchors.fill: parent; text: "Shows who said what, if more than one other person spoke" }
        QuickTip { parent: copyAll; anchors.fill: parent; text: "Copy the whole transcript, with times and names" }
    }

    SpeakerStrip {
        objectName: "speakerStrip"
        visible: !root.live && root.tab.waitingVoices.length > 0
        width: root.width
        tab: root.tab
    }

    Text {
        objectName: "noMatch"
        visible: root.tab.query.length > 0 && root.tab.shownRows === 0 && root.tab.hasLines
        topPadding: 12
        bottomPadding: 12
        text: root.tab.noMatchLine
        textFormat: Text.PlainText
        font: Theme.caption
        color: Env.colors.muted
    }
}
