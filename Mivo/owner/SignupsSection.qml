import QtQuick

// "Sign-ups": access requests for the range, and the update-email list with how many joined.
AnalyticsGroup {
    id: root
    required property var section
    frame: section.frame

    MetricRow {
        width: root.width
        tiles: root.section.tiles
    }
}
