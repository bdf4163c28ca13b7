pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// One notice: its picture, pulsing dot or symbol in the notice's tint, the text (one line, cut in the middle), a
// countdown when it has one, and its button at the right. A notice without a button is centred.
Item {
    id: root
    required property IslandState island
    readonly property bool hasAction: island.noticeActionLabel.length > 0
    readonly property real padding: hasAction ? 20 : 12
    property int tick: 0
    implicitHeight: 36
    // The width that shows the whole line: the collapsed island grows to it (up to its limit).
    readonly property real wantedWidth: 2 * padding + lead.width + content.spacing + message.implicitWidth
                                        + (count.visible ? count.implicitWidth + content.spacing : 0)
                                        + (hasAction ? button.width + 8 : 24)

    Timer {
        interval: 1000; repeat: true; triggeredOnStart: true
        running: root.OnScreen.seen && root.island.noticeHasCountdown && !Theme.previewMode
        onTriggered: root.tick++
    }

    Row {
        id: content
        readonly property real room: root.width - 2 * root.padding - (root.hasAction ? button.width + 8 : 24)
        x: root.hasAction ? root.padding : (root.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        Item {
            id: lead
            anchors.verticalCenter: parent.verticalCenter
            width: root.island.noticeHasThumbnail ? 40 : 14
            height: root.island.noticeHasThumbnail ? 24 : 14
            Image {
                anchors.fill: parent
                visible: root.island.noticeHasThumbnail
                source: root.island.noticeThumbnail
                fillMode: Image.PreserveAspectCrop
                sourceSize.width: 80
                sourceSize.height: 48
            }
            Rectangle {
                anchors.fill: parent
                visible: root.island.noticeHasThumbnail
                radius: 4
                color: "transparent"
                border.color: Theme.island.line
                border.width: 1
            }
            PulsingDot {
                anchors.centerIn: parent
                visible: !root.island.noticeHasThumbnail && root.island.noticeSymbol === "record"
                color: root.island.noticeTint
                size: 7
            }
            SymbolImage {
                anchors.centerIn: parent
                visible: !root.island.noticeHasThumbnail && root.island.noticeSymbol !== "record"
                name: root.island.noticeSymbol
                color: root.island.noticeTint
                pointSize: 11
            }
        }
        Text {
            id: message
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, Math.max(0, content.room - lead.width - content.spacing - (count.visible ? count.width + content.spacing : 0)))
            text: root.island.notice
            textFormat: Text.PlainText
            font: Theme.islandSecondary
            color: Theme.island.ink
            elide: Text.ElideMiddle
            maximumLineCount: 1
        }
        Text {
            id: count
            anchors.verticalCenter: parent.verticalCenter
            visible: root.island.noticeHasCountdown
            text: root.tick >= 0 && root.island.noticeHasCountdown ? IslandRules.countdownTo(root.island.noticeCountdown) : ""
            textFormat: Text.PlainText
            font: Theme.islandSecondary
            color: Theme.island.muted
        }
    }

    Rectangle {
        id: button
        visible: root.hasAction
        anchors.right: parent.right
        anchors.rightMargin: root.padding
        anchors.verticalCenter: parent.verticalCenter
        width: label.implicitWidth + 20
        height: 22
        radius: 11
        // Where the setup tour points at the notice's button.
        Item { anchors.fill: parent; objectName: "tour:notchJoin" }
        color: buttonHover.hovered ? Theme.island.ink : Theme.island.control
        Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
        Text {
            id: label
            anchors.centerIn: parent
            text: root.island.noticeActionLabel
            textFormat: Text.PlainText
            font: Theme.islandControl
            color: buttonHover.hovered ? "black" : Theme.island.ink
        }
        HoverHandler { id: buttonHover }
        TapHandler { onTapped: root.island.runNoticeAction() }
    }
}
