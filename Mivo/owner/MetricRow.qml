pragma ComponentBehavior: Bound
import QtQuick

// Tiles side by side, 12 points apart, sharing the row's width equally.
Row {
    id: root
    required property var tiles
    spacing: 12

    Repeater {
        model: root.tiles
        delegate: Metric {
            required property var modelData
            tile: modelData
            width: (root.width - root.spacing * (root.tiles.length - 1)) / Math.max(1, root.tiles.length)
        }
    }
}
