import QtQuick
import QtQuick.Layouts
import Mivo.Ui
import Mivo.Recordings

// The view that plays a take's movie: the picture, the caption of the line being spoken, a large play symbol
// while paused, and the bar of controls that fades while the movie plays and the pointer rests. It shows and
// drives one playback model and keeps only pointer and drag state of its own (PlayerChrome); it handles no
// keys (its owner binds them to the model). Compact: the small card's sizes and no speed menu.
Item {
    id: root
    required property PlaybackModel playback
    property bool compact: false
    // The view is the full-screen window's content: only the full-screen switch depends on it.
    property bool inFullScreen: false
    // Whether this placement may show captions at all.
    property bool showsCaptions: true

    readonly property bool captionShown: PlayerSettings.captions && showsCaptions && playback.hasCaption
    readonly property real shownTime: chrome.scrubbing ? chrome.scrub : playback.currentTime

    Accessible.role: Accessible.Grouping
    Accessible.name: "Recording"
    clip: true

    PlayerChrome {
        id: chrome
        playing: root.playback.isPlaying
        duration: root.playback.duration
    }

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    PlayerLayer {
        anchors.fill: parent
        player: root.playback.player
    }
    // A click anywhere on the picture (the caption and the play symbol take none of their own) plays or pauses.
    MouseArea {
        anchors.fill: parent
        onClicked: root.playback.togglePlay()
    }
    HoverHandler {
        onPointChanged: chrome.pointerAt(point.position.x, point.position.y)
        onHoveredChanged: if (!hovered) chrome.pointerLeft()
    }

    // The caption.
    Item {
        id: captionSlot
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: root.compact ? 16 : 48
        anchors.rightMargin: anchors.leftMargin
        anchors.bottomMargin: chrome.showControls ? (root.compact ? 52 : 64) : (root.compact ? 12 : 22)
        height: captionBox.height
        Behavior on anchors.bottomMargin { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }

        Rectangle {
            id: captionBox
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            width: Math.min(parent.width, captionText.implicitWidth + 24)
            height: captionText.height + 12
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.62)
            opacity: root.captionShown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            Text {
                id: captionText
                anchors.centerIn: parent
                width: Math.min(implicitWidth, captionSlot.width - 24)
                text: root.playback.hasCaption
                      ? chrome.captionMarkup(root.playback.captionName, root.playback.captionMine, root.playback.captionText)
                      : ""
                textFormat: Text.StyledText
                font: Theme.uiFont(root.compact ? 12.5 : 15, 500)
                color: "white"
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }
    }

    // The large play symbol while paused.
    Rectangle {
        anchors.centerIn: parent
        visible: !root.playback.isPlaying && !chrome.scrubbing
        width: root.compact ? 48 : 64
        height: width
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.45)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
        Accessible.ignored: true
        SymbolImage {
            anchors.centerIn: parent
            anchors.horizontalCenterOffset: 2
            name: "play.fill"
            pointSize: root.compact ? 18 : 24
            color: "white"
        }
    }

    // The controls along the bottom, over a gradient that reaches 24 points above them.
    Item {
        id: controls
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: root.compact ? 40 : 48
        opacity: chrome.showControls ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.height + 24
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0) }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.7) }
            }
        }
        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: root.compact ? 8 : 12
            anchors.rightMargin: anchors.leftMargin
            spacing: root.compact ? 8 : 10

            PlayerButton {
                compact: root.compact
                symbol: "gobackward.10"
                tip: "Back 10 seconds"
                onClicked: root.playback.skip(-10)
            }
            PlayerButton {
                compact: root.compact
                symbol: root.playback.isPlaying ? "pause.fill" : "play.fill"
                symbolSize: root.compact ? 14 : 16
                tip: root.playback.isPlaying ? "Pause" : "Play"
                onClicked: root.playback.togglePlay()
            }
            PlayerButton {
                compact: root.compact
                symbol: "goforward.10"
                tip: "Forward 10 seconds"
                onClicked: root.playback.skip(10)
            }
            Text {
                Layout.minimumWidth: root.compact ? 32 : 38
                Layout.rightMargin: 4
                horizontalAlignment: Text.AlignRight
                text: chrome.clock(root.shownTime)
                textFormat: Text.PlainText
                font: Theme.uiFont(root.compact ? 10.5 : 11.5, 500)
                color: Qt.rgba(1, 1, 1, 0.9)
            }
            // The position bar.
            Item {
                id: bar
                Layout.fillWidth: true
                Layout.preferredHeight: 20
                Layout.rightMargin: 4
                readonly property real thickness: chrome.scrubbing || chrome.hovering ? 5 : 3
                Accessible.role: Accessible.Slider
                Accessible.name: "Position"
                Accessible.description: chrome.clock(root.playback.currentTime)

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: bar.thickness
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.25)
                    Behavior on height { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
                }
                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width * chrome.progress(root.shownTime, root.playback.duration)
                    height: bar.thickness
                    radius: height / 2
                    color: "white"
                    Behavior on height { NumberAnimation { duration: 120; easing.type: Easing.OutCubic } }
                }
                MouseArea {
                    anchors.fill: parent
                    preventStealing: true
                    // The picture under the pointer is decoded while the bar is dragged, so the release lands
                    // on it at once; a drag given up goes back to where the movie was.
                    onPressed: mouse => { chrome.scrubAt(mouse.x, bar.width); root.playback.scrub(chrome.scrub) }
                    onPositionChanged: mouse => {
                        if (pressed) {
                            chrome.scrubAt(mouse.x, bar.width)
                            root.playback.scrub(chrome.scrub)
                        }
                    }
                    onReleased: mouse => root.playback.seek(chrome.release(mouse.x, bar.width), root.playback.isPlaying)
                    onCanceled: {
                        chrome.release(0, bar.width)
                        root.playback.seek(root.playback.currentTime, root.playback.isPlaying)
                    }
                }
            }
            Text {
                text: chrome.clock(root.playback.duration)
                textFormat: Text.PlainText
                font: Theme.uiFont(root.compact ? 10.5 : 11.5, 500)
                color: Qt.rgba(1, 1, 1, 0.6)
            }
            // The speed menu (regular placements only).
            Item {
                visible: !root.compact
                Layout.preferredWidth: speedLabel.implicitWidth + 12
                Layout.preferredHeight: 22
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: "Playback speed"
                Rectangle {
                    anchors.fill: parent
                    radius: 5
                    color: Qt.rgba(1, 1, 1, 0.14)
                }
                Text {
                    id: speedLabel
                    anchors.centerIn: parent
                    text: chrome.speedLabel(root.playback.rate)
                    textFormat: Text.PlainText
                    font: Theme.uiFont(11.5, 600)
                    color: "white"
                }
                QuickTip {
                    anchors.fill: parent
                    text: "Playback speed"
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: speedMenu.popup(parent, 0, parent.height + 4)
                }
                PlayerPopupMenu {
                    id: speedMenu
                    entries: chrome.speedMenu(root.playback.rate)
                    onChosen: index => root.playback.rate = chrome.speeds()[index]
                }
            }
            PlayerButton {
                compact: root.compact
                symbol: PlayerSettings.captions ? "captions.bubble.fill" : "captions.bubble"
                tip: PlayerSettings.captions ? "Hide captions" : "Show captions"
                onClicked: PlayerSettings.toggleCaptions()
            }
            PlayerButton {
                compact: root.compact
                symbol: root.inFullScreen ? "arrow.down.right.and.arrow.up.left" : "arrow.up.left.and.arrow.down.right"
                tip: root.inFullScreen ? "Exit full screen" : "Full screen"
                onClicked: root.inFullScreen ? PlayerWindow.close() : PlayerWindow.show(root.playback)
            }
        }
    }
}
