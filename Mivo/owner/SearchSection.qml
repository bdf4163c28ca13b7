import QtQuick
import Mivo.Ui

// "Search and AI": visits from search engines and AI assistants (the site block), and the search engine's own
// numbers when its block is there, else a card that says why they are missing.
AnalyticsGroup {
    id: root
    required property var section
    frame: section.frame

    MetricRow {
        visible: root.section.referralTiles.length > 0
        width: root.width
        tiles: root.section.referralTiles
    }
    MetricRow {
        visible: root.section.searchShown
        width: root.width
        tiles: root.section.searchTiles
    }
    Row {
        visible: root.section.searchShown
        width: root.width
        spacing: 12
        TopList {
            width: (root.width - 12) / 2
            list: root.section.queries
        }
        TopList {
            width: (root.width - 12) / 2
            list: root.section.engines
        }
    }
    Row {
        visible: !root.section.searchShown
        width: root.width
        spacing: 12
        TopList {
            id: engines
            width: (root.width - 12) / 2
            list: root.section.engines
        }
        SoftCard {
            width: (root.width - 12) / 2
            height: Math.max(implicitHeight, engines.height)
            radius: 14
            padding: 20
            Column {
                width: parent.width
                spacing: 6
                Text {
                    text: "Google's own numbers"
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: Env.colors.muted
                }
                Text {
                    width: parent.width
                    text: root.section.reason
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
