import QtQuick

// "Website visitors": visits and page views for the range, the most viewed pages and the visitors' countries.
AnalyticsGroup {
    id: root
    required property var section
    frame: section.frame

    MetricRow {
        width: root.width
        tiles: root.section.tiles
    }
    Row {
        width: root.width
        spacing: 12
        TopList {
            width: (root.width - 12) / 2
            list: root.section.pages
        }
        TopList {
            width: (root.width - 12) / 2
            list: root.section.countries
        }
    }
}
