pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Onboarding
import Mivo.Tour

// The card of one stop: the chapter and the stop's place in it, the skip control, the title and the line (the
// pretend call's beat line while it has one), the practice keys, the closing note on the last stop, the chapter's
// dashes (the current one fills with the pretend call) and the controls that move the tour along.
FirstRunCard {
    id: root
    required property SetupTour tour
    required property TourDriver driver
    contentWidth: 300
    objectName: "tourCard"
    Column {
        width: 300
        spacing: 0
        Item {
            width: parent.width
            height: 22
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.tour.chapterLabel
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.accentInk
            }
            Rectangle {
                id: skip
                anchors.right: parent.right
                width: 22
                height: 22
                radius: 11
                color: Env.colors.surface2
                Accessible.role: Accessible.Button
                Accessible.name: "Skip the tour"
                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    pointSize: 9.5
                    color: Env.colors.muted
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.driver.finish(true)
                }
                QuickTip { anchors.fill: parent; text: "Skip the tour" }
            }
        }
        Item { width: 1; height: 6 }
        FirstRunTitle {
            width: parent.width
            title: root.tour.stopTitle
            line: root.tour.hasBeatLine ? root.tour.beatLine : root.tour.stopLine
        }
        Item { width: 1; height: 12; visible: keys.visible }
        Rectangle {
            id: keys
            objectName: "tourTryKeys"
            visible: root.tour.practiceCaps.length > 0
            readonly property bool done: root.tour.result.length > 0
            height: 32
            width: keyRow.implicitWidth + 20
            radius: 16
            color: done ? Env.colors.greenTint : Env.colors.surface2
            Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: 250 } }
            Row {
                id: keyRow
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                SymbolImage {
                    visible: keys.done
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark.circle.fill"
                    pointSize: 11
                    color: Env.colors.green
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: keys.done ? root.tour.result : "Try"
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: keys.done ? Env.colors.ink : Env.colors.muted
                }
                Repeater {
                    model: keys.done ? [] : root.tour.practiceCaps
                    Row {
                        id: oneKey
                        required property var modelData
                        required property int index
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 6
                        Text {
                            textFormat: Text.PlainText
                            visible: oneKey.index > 0
                            anchors.verticalCenter: parent.verticalCenter
                            text: "or"
                            font: Theme.captionStrong
                            color: Env.colors.muted
                        }
                        Row {
                            spacing: 3
                            Repeater {
                                model: oneKey.modelData
                                Rectangle {
                                    id: cap
                                    required property string modelData
                                    width: Math.max(20, capText.implicitWidth + 8)
                                    height: 20
                                    radius: 5
                                    color: Env.colors.surface
                                    border.width: 1
                                    border.color: Env.colors.ring
                                    Text {
                                        id: capText
                                        anchors.centerIn: parent
                                        text: cap.modelData
                                        textFormat: Text.PlainText
                                        font: Theme.uiFont(11.5, 600)
                                        color: Env.colors.ink
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
        Item { width: 1; height: 10; visible: closing.visible }
        Text {
            id: closing
            visible: root.tour.lastStop
            width: parent.width
            text: "The sample stays in Recordings. Replay this tour from Settings."
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.caption
            color: Env.colors.muted
        }
        Item { width: 1; height: 14 }
        Item {
            width: parent.width
            height: primary.height
            Row {
                id: dashes
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: "Stop " + (root.tour.chapterIndex + 1) + " of " + root.tour.chapterCount
                Repeater {
                    model: root.tour.chapterCount
                    Rectangle {
                        id: dash
                        required property int index
                        readonly property bool current: index === root.tour.chapterIndex
                        width: current ? 14 : 5
                        height: 5
                        radius: 2.5
                        clip: true
                        color: index <= root.tour.chapterIndex && !(current && root.tour.callStop) ? Env.colors.accent : Env.colors.surface3
                        Behavior on width { enabled: !Theme.previewMode; NumberAnimation { duration: 250 } }
                        Rectangle {
                            visible: dash.current && root.tour.callStop && width >= 1
                            height: parent.height
                            radius: Math.min(2.5, width / 2)
                            color: Env.colors.accent
                            width: 14 * Math.max(0.001, shownProgress)
                            property real shownProgress: root.tour.callProgress
                            Behavior on shownProgress {
                                enabled: !Theme.previewMode && root.tour.progressGlide > 0
                                NumberAnimation { duration: root.tour.progressGlide * 1000 }
                            }
                        }
                    }
                }
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                TertiaryButton {
                    visible: root.tour.callStop
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "tourPause"
                    text: root.tour.callPaused ? "Play" : "Pause"
                    onClicked: root.driver.pauseToggle()
                }
                TertiaryButton {
                    visible: root.tour.callStop
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Skip call"
                    onClicked: root.driver.skipCall()
                }
                TertiaryButton {
                    visible: !root.tour.callStop && root.tour.stopNumber > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Back"
                    onClicked: root.driver.back()
                }
                PrimaryButton {
                    id: primary
                    objectName: "tourNext"
                    implicitWidth: nextLabel.implicitWidth + 28
                    onClicked: root.driver.next(false)
                    ReturnKeyLabel { id: nextLabel; title: root.tour.lastStop ? "Done" : "Next" }
                }
            }
        }
    }
}
