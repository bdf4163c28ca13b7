import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Workspace

// Where this meeting's take stands (ready, starting, downloading the speech model, recording or paused with the
// running time, saving, saved, failed, or waiting for the screen permission) and the controls that fit.
SoftCard {
    id: root
    required property RecordingTab tab
    readonly property string state_: root.tab.cardState
    radius: 18
    padding: 20
    fill: Env.colors.card

    component StopButton: AbstractButton {
        id: stopButton
        property string label
        leftPadding: 18
        rightPadding: 18
        implicitWidth: implicitContentWidth + leftPadding + rightPadding
        implicitHeight: 38
        scale: stopButton.pressed && !Theme.reduceMotion ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        background: Rectangle {
            radius: 8
            color: stopButton.pressed ? Env.colors.redPressed : stopButton.hovered ? Env.colors.redHover : Env.colors.red
        }
        contentItem: Row {
            spacing: 6
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "stop.fill"; pointSize: 12; color: "white" }
            Text {
                visible: stopButton.label.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: stopButton.label
                textFormat: Text.PlainText
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "white"
            }
        }
    }

    Item {
        width: parent.width
        implicitHeight: Math.max(status.implicitHeight, controls.implicitHeight)
        height: implicitHeight

        Column {
            id: status
            objectName: "cardStatus"
            width: parent.width - controls.width - 18
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4

            Row {
                spacing: root.state_ === "saved" ? 10 : 8
                Spinner {
                    visible: root.state_ === "preparing" || root.state_ === "finishing"
                    anchors.verticalCenter: parent.verticalCenter
                }
                PulsingDot {
                    visible: root.state_ === "recording" || root.state_ === "paused"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 8
                    color: root.state_ === "paused" ? Env.colors.amber : Env.colors.red
                }
                SuccessMark {
                    visible: root.state_ === "saved"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 30
                    shown: visible
                }
                Text {
                    objectName: "cardTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.tab.cardTitle
                    textFormat: Text.PlainText
                    font: root.state_ === "recording" || root.state_ === "paused" ? Theme.captionStrong : Theme.bodyStrong
                    color: root.state_ === "recording" || root.state_ === "failed" ? Env.colors.red
                           : root.state_ === "paused" ? Env.colors.amber : Env.colors.ink
                }
            }
            ProgressBar {
                visible: root.state_ === "downloadingModel"
                width: 220
                from: 0
                to: 1
                value: root.tab.cardProgress
            }
            Text {
                objectName: "cardElapsed"
                visible: root.state_ === "recording" || root.state_ === "paused"
                text: root.tab.elapsed
                textFormat: Text.PlainText
                font: Theme.display
                color: Env.colors.ink
            }
            Text {
                objectName: "cardDetail"
                visible: text.length > 0
                width: status.width
                text: root.tab.cardDetail
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted
                wrapMode: Text.WordWrap
            }
        }

        Row {
            id: controls
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            readonly property string kind: root.tab.cardControls

            SecondaryButton {
                id: pauseButton
                objectName: "pauseButton"
                visible: controls.kind === "pauseStop"
                large: true
                symbol: "pause.fill"
                onClicked: root.tab.pause()
            }
            PrimaryButton {
                objectName: "resumeButton"
                visible: controls.kind === "resumeStop"
                large: true
                text: "Resume"
                symbol: "play.fill"
                onClicked: root.tab.resume()
            }
            StopButton {
                objectName: "stopButton"
                visible: controls.kind === "pauseStop" || controls.kind === "resumeStop"
                label: controls.kind === "pauseStop" ? "Stop" : ""
                onClicked: root.tab.stop()
                QuickTip {
                    anchors.fill: parent
                    enabled: controls.kind === "resumeStop"
                    text: "Stop and save"
                    shortcut: root.tab.recordShortcut
                }
            }
            PrimaryButton {
                objectName: "permissionButton"
                visible: controls.kind === "permission"
                large: true
                text: root.tab.permissionButton
                onClicked: root.tab.askPermission()
            }
            SecondaryButton {
                objectName: "recordButton"
                visible: controls.kind === "record"
                large: true
                enabled: root.tab.recordEnabled
                text: "Record"
                onClicked: root.tab.record()
                Rectangle {
                    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                    width: 9
                    height: 9
                    radius: 4.5
                    color: Env.colors.red
                }
            }
        }
        // Over the pause button, not in it (a button's own children go into its label).
        QuickTip { parent: pauseButton; anchors.fill: parent; text: "Pause recording" }
    }
}
