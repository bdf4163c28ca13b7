pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Owner

// "Crashes & freezes": the crash and freeze counts for the range, then the report groups the service collected,
// one row each in the reply's order, with a line between rows.
AnalyticsGroup {
    id: root
    required property var section
    required property AnalyticsPage page
    frame: section.frame

    MetricRow {
        width: root.width
        tiles: root.section.tiles
    }
    SoftCard {
        width: root.width
        radius: 14
        padding: 20
        Column {
            width: parent.width
            Text {
                visible: root.section.groups.length === 0
                width: parent.width
                text: "No reports yet. They arrive when someone chooses Send after a crash or freeze."
                textFormat: Text.PlainText
                font: Theme.callout
                color: Env.colors.muted
                wrapMode: Text.Wrap
            }
            Repeater {
                model: root.section.groups
                delegate: Column {
                    id: entry
                    required property var modelData
                    required property int index
                    width: parent.width
                    HairLine {
                        visible: entry.index > 0
                        width: parent.width
                    }
                    CrashGroupRow {
                        width: parent.width
                        group: entry.modelData
                        page: root.page
                    }
                }
            }
        }
    }
}
