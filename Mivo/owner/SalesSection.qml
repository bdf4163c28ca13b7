import QtQuick

// "Sales": orders, revenue and refunds for the range.
AnalyticsGroup {
    id: root
    required property var section
    frame: section.frame

    MetricRow {
        width: root.width
        tiles: root.section.tiles
    }
}
