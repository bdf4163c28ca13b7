pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The last-meeting brief above the island's script: whom and when, then "Last time", "Pending" and "Today"
// rows. The whole card is one button that opens the earlier meeting; hovering lightens it.
Rectangle {
    id: root
    required property IslandBrief brief
    implicitHeight: column.implicitHeight + 24
    height: implicitHeight
    radius: 10
    color: hover.hovered ? Theme.island.control : Theme.island.surface2
    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    Accessible.role: Accessible.Button
    Accessible.name: brief.tip

    Column {
        id: column
        x: 12
        y: 12
        width: root.width - 24
        spacing: 7
        Text {
            width: parent.width
            text: root.brief.header
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Theme.islandMeta
            color: Theme.island.muted2
        }
        Repeater {
            model: root.brief.rows
            Row {
                id: row
                required property var modelData
                width: column.width
                spacing: 10
                Text {
                    width: 58
                    anchors.baseline: line.baseline
                    text: row.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.uiFont(10.5, 600)
                    color: Theme.island.muted
                }
                Text {
                    id: line
                    width: row.width - 68
                    text: row.modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    lineHeightMode: Text.FixedHeight
                    lineHeight: metrics.height + 2
                    font: Theme.uiFont(13, 400)
                    color: Theme.island.ink
                }
            }
        }
    }
    FontMetrics { id: metrics; font: Theme.uiFont(13, 400) }
    HoverHandler { id: hover; cursorShape: Qt.PointingHandCursor }
    TapHandler { onTapped: root.brief.open() }
    QuickTip { anchors.fill: parent; text: root.brief.tip }
}
