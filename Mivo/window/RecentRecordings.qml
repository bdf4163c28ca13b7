pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The five newest recordings with their day and length, and the way to all of them.
Column {
    id: root
    required property WindowModel model
    spacing: 6
    Item {
        width: parent.width
        height: 28
        Overline { anchors.verticalCenter: parent.verticalCenter; text: "Recent recordings"; hue: Theme.Slate }
        TertiaryButton {
            anchors.right: parent.right
            anchors.rightMargin: -8
            anchors.verticalCenter: parent.verticalCenter
            text: "All recordings"
            onClicked: root.model.selectSection("recordings")
        }
    }
    Column {
        x: -12
        width: parent.width + 24
        Repeater {
            model: root.model.recent
            delegate: Item {
                id: row
                required property string key
                required property string title
                required property string day
                required property string duration
                required property bool hasVideo
                required property bool sample
                width: parent.width
                height: 44
                Rectangle { anchors.fill: parent; radius: 10; color: hover.hovered ? Env.colors.surface : "transparent" }
                HoverHandler { id: hover }
                TapHandler { onTapped: root.model.openRecording(row.key) }
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    IconBadge {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: row.hasVideo ? "play.rectangle.fill" : "doc.text"
                        hue: Theme.Violet
                        size: 28
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.title
                        textFormat: Text.PlainText
                        font: Theme.bodyStrong
                        color: Env.colors.ink
                    }
                    SamplePill { visible: row.sample; anchors.verticalCenter: parent.verticalCenter }
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.day + (row.duration.length > 0 ? " \u00B7 " + row.duration : "")
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                }
            }
        }
    }
}
