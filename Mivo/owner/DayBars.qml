pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The downloads as a row of bars 64 points high, standing on the bottom edge, the latest in full colour and the
// others paler, each with its day (or week) and count as its tip; under it the first bar's label and "Today"
// (or "This week").
SoftCard {
    id: root
    // title, bars: [{label, height, latest, tooltip}], gap, radius, firstLabel, lastCaption
    required property var bars
    radius: 14
    padding: 20

    Column {
        spacing: 8
        Text {
            text: root.bars.title
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: Env.colors.muted
        }
        Item {
            id: strip
            width: root.width - 2 * root.padding
            height: 64
            readonly property int count: root.bars.bars.length
            readonly property real barWidth: count > 0 ? (width - root.bars.gap * (count - 1)) / count : 0
            Repeater {
                model: root.bars.bars
                delegate: Rectangle {
                    id: bar
                    required property var modelData
                    required property int index
                    x: index * (strip.barWidth + root.bars.gap)
                    y: strip.height - height
                    width: strip.barWidth
                    height: modelData.height
                    radius: Math.min(root.bars.radius, width / 2)
                    color: Env.colors.hueFill(Theme.Green)
                    opacity: modelData.latest ? 1 : 0.35
                    QuickTip { anchors.fill: parent; text: bar.modelData.tooltip }
                }
            }
        }
        Item {
            width: root.width - 2 * root.padding
            height: first.implicitHeight
            Text {
                id: first
                text: root.bars.firstLabel
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted
            }
            Text {
                anchors.right: parent.right
                text: root.bars.lastCaption
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted
            }
        }
    }
}
