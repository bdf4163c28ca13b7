pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Recordings
import Mivo.Files

// The viewer window's stage: black, with the current picture or video large, the
// side arrows and the top bar (name, "3 of 12", Present, close) that fade 2.2 s after the pointer rests (not over
// the top bar), the "Presenting" pill in present mode, and the notice for a missing file or a file that opens in
// its own application; a video plays in the movie player. Keys: ← →, Escape (leaves present mode, else closes),
// P (present mode), Space (plays or pauses a video; nothing while a picture shows).
FocusScope {
    id: root
    property ViewerState viewer: null
    property bool chromeVisible: true
    property bool overChrome: false
    readonly property bool presenting: root.viewer !== null && root.viewer.presenting
    readonly property real margin: root.presenting ? 0 : 40

    function wake() {
        root.chromeVisible = true
        idle.restart()
    }
    Timer {
        id: idle
        interval: 2200
        onTriggered: if (!root.overChrome && !Env.unscrolled) root.chromeVisible = false
    }
    Component.onCompleted: { stage.forceActiveFocus(); root.wake() }
    Connections {
        target: root.viewer
        function onChanged() { stage.forceActiveFocus() }
    }

    Rectangle {
        id: stage
        objectName: "viewerStage"
        anchors.fill: parent
        color: "black"
        focus: true
        Keys.onLeftPressed: if (root.viewer) root.viewer.back()
        Keys.onRightPressed: if (root.viewer) root.viewer.forward()
        Keys.onEscapePressed: {
            if (!root.viewer)
                return
            if (root.viewer.presenting)
                root.viewer.togglePresenting()
            else
                root.viewer.close()
        }
        Keys.onSpacePressed: (event) => {
            if (root.viewer)
                root.viewer.togglePlayback()
            event.accepted = true
        }
        Keys.onPressed: (event) => {
            if (event.key === Qt.Key_P && root.viewer) {
                root.viewer.togglePresenting()
                event.accepted = true
            }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.NoButton
            onPositionChanged: root.wake()
            onExited: root.overChrome = false
        }

        // The content of the current resource, made afresh for each one.
        Item {
            id: content
            anchors.fill: parent
            anchors.margins: root.margin
            readonly property string what: root.viewer ? root.viewer.content : ""
            // Made from its file: Qt 6.4's Loader takes no bound component. A new movie's model reaches it as a
            // binding would.
            Loader {
                objectName: "viewerPlayer"
                anchors.fill: parent
                readonly property var playback: root.viewer ? root.viewer.playback : null
                readonly property bool wanted: content.what === "video" && playback !== null
                function follow() {
                    if (!wanted)
                        setSource("")
                    else if (item)
                        (item as MeetingPlayer).playback = playback
                    else
                        setSource("qrc:/qt/qml/Mivo/Recordings/MeetingPlayer.qml", {playback: playback, showsCaptions: false})
                }
                onWantedChanged: follow()
                onPlaybackChanged: follow()
                Component.onCompleted: follow()
            }
            FilePicture {
                id: picture
                objectName: "viewerPicture"
                anchors.fill: parent
                visible: content.what === "image" || (content.what === "video" && (root.viewer === null || root.viewer.playback === null))
                resourceId: root.viewer ? root.viewer.currentId : ""
                kind: content.what
                source: root.viewer && (content.what === "image" || content.what === "video") ? root.viewer.source : ""
                thumbnail: false
                fill: false
            }
            Spinner {
                anchors.centerIn: parent
                visible: picture.visible && picture.status === FilePicture.Loading
                color: "white"
            }
            SymbolImage {
                objectName: "unreadablePicture"
                anchors.centerIn: parent
                visible: content.what === "image" && picture.status === FilePicture.Failed
                name: "photo"
                pointSize: 40
                color: Qt.rgba(1, 1, 1, 0.4)
            }
            // Without a player a movie shows its first frame and plays in its own application.
            Rectangle {
                visible: content.what === "video" && root.viewer !== null && root.viewer.playback === null
                anchors.centerIn: parent
                width: 64
                height: 64
                radius: 32
                color: Qt.rgba(0, 0, 0, 0.45)
                SymbolImage { anchors.centerIn: parent; name: "play.fill"; pointSize: 22; color: "white" }
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (root.viewer) root.viewer.openCurrentExternally()
                }
            }
            Column {
                objectName: "viewerNotice"
                visible: content.what === "missing" || content.what === "other"
                anchors.centerIn: parent
                width: Math.min(360, parent.width)
                spacing: 12
                Rectangle {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 64
                    height: 64
                    radius: 14
                    color: Qt.rgba(1, 1, 1, 0.08)
                    SymbolImage {
                        anchors.centerIn: parent
                        name: content.what === "missing" ? "questionmark.folder" : "doc"
                        pointSize: 26
                        color: Qt.rgba(1, 1, 1, 0.55)
                    }
                }
                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: root.viewer ? root.viewer.notice : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.body
                    color: Qt.rgba(1, 1, 1, 0.7)
                }
                PrimaryButton {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: content.what === "other"
                    text: "Open"
                    onClicked: if (root.viewer) root.viewer.openCurrentExternally()
                }
            }
        }

        // The chrome: side arrows and the top bar.
        Item {
            id: chrome
            anchors.fill: parent
            visible: opacity > 0
            opacity: root.chromeVisible && !root.presenting ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }

            ViewerIcon {
                objectName: "viewerBack"
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.left"
                help: "Previous (←)"
                size: 44
                enabled: root.viewer !== null && root.viewer.canGoBack
                opacity: enabled ? 1 : 0.25
                onClicked: root.viewer.back()
            }
            ViewerIcon {
                objectName: "viewerForward"
                x: parent.width - width - 20
                anchors.verticalCenter: parent.verticalCenter
                symbol: "chevron.right"
                help: "Next (→)"
                size: 44
                enabled: root.viewer !== null && root.viewer.canGoForward
                opacity: enabled ? 1 : 0.25
                onClicked: root.viewer.forward()
            }

            Item {
                id: topBar
                width: parent.width
                height: bar.height + 40
                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.55) }
                        GradientStop { position: 1; color: "transparent" }
                    }
                }
                MouseArea {
                    anchors.fill: parent
                    hoverEnabled: true
                    acceptedButtons: Qt.NoButton
                    onEntered: { root.overChrome = true; root.wake() }
                    onExited: root.overChrome = false
                }
                Item {
                    id: bar
                    x: 20
                    y: 20
                    width: parent.width - 40
                    height: Math.max(present.height, 34)
                    Column {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - present.width - close.width - 40
                        spacing: 2
                        Text {
                            width: parent.width
                            text: root.viewer ? root.viewer.name : ""
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font: Theme.uiFont(13, 500)
                            color: "white"
                        }
                        Text {
                            objectName: "viewerCounter"
                            text: root.viewer ? root.viewer.counter : ""
                            textFormat: Text.PlainText
                            font: Theme.caption
                            color: Qt.rgba(1, 1, 1, 0.6)
                        }
                    }
                    // The tip lies over the button, not in it (a button's children join its label row).
                    Item {
                        id: present
                        anchors.right: close.left
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: presentButton.width
                        height: presentButton.height
                        PrimaryButton {
                            id: presentButton
                            objectName: "viewerPresent"
                            large: true
                            text: "Present"
                            symbol: "rectangle.inset.filled.and.person.filled"
                            onClicked: root.viewer.togglePresenting()
                        }
                        QuickTip { anchors.fill: parent; text: "Full-screen this window so you can pick it in the call's share dialog (P)" }
                    }
                    ViewerIcon {
                        id: close
                        objectName: "viewerClose"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "xmark"
                        help: "Close (Esc)"
                        size: 34
                        onClicked: root.viewer.close()
                    }
                }
            }
        }

        // Present mode's pill, shown with the chrome's timer.
        Rectangle {
            objectName: "presentingPill"
            visible: root.presenting
            opacity: root.chromeVisible ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 18
            height: 28
            width: pill.implicitWidth + 24
            radius: 14
            color: Qt.rgba(0, 0, 0, 0.5)
            Row {
                id: pill
                anchors.centerIn: parent
                spacing: 8
                Rectangle { anchors.verticalCenter: parent.verticalCenter; width: 6; height: 6; radius: 3; color: Env.colors.green }
                Text {
                    text: "Presenting"
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: Qt.rgba(1, 1, 1, 0.85)
                }
            }
        }
    }
}
