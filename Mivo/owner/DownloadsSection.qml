import QtQuick

// "Downloads": the downloads for the range (and per day, and all time), the bars of daily downloads, and where and
// which version people downloaded.
AnalyticsGroup {
    id: root
    required property var section
    frame: section.frame

    MetricRow {
        width: root.width
        tiles: root.section.tiles
    }
    DayBars {
        width: root.width
        bars: root.section.bars
    }
    Row {
        width: root.width
        spacing: 12
        TopList {
            width: (root.width - 12) / 2
            list: root.section.where
        }
        TopList {
            width: (root.width - 12) / 2
            list: root.section.version
        }
    }
}
