pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Owner

// "Where people come from": how the period's visits split over kinds of origin (a share bar and a row per kind),
// then every single origin, the first ten unless the whole list was asked for, and what "Direct" means.
AnalyticsGroup {
    id: root
    required property var section
    required property AnalyticsPage page
    frame: section.frame

    SoftCard {
        visible: root.section.empty
        width: root.width
        radius: 14
        padding: 20
        Text {
            width: parent.width
            text: "No visits in this period yet. Each new visit shows here within a minute."
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
            wrapMode: Text.Wrap
        }
    }
    SoftCard {
        visible: !root.section.empty
        width: root.width
        radius: 14
        padding: 20
        Column {
            width: parent.width
            spacing: 14
            ShareBarShape {
                width: parent.width
                height: 10
                total: root.section.total
                values: root.section.bar.map(part => part.value)
                colors: root.section.bar.map(part => Env.colors.hueFill(part.hue))
            }
            Column {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.section.kinds
                    delegate: ShareRow {
                        required property var modelData
                        width: parent.width
                        row: modelData
                    }
                }
            }
        }
    }
    SoftCard {
        visible: !root.section.empty
        width: root.width
        radius: 14
        padding: 20
        Column {
            width: parent.width
            spacing: 8
            Text {
                text: "Every source"
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
            }
            Repeater {
                model: root.section.origins
                delegate: ShareRow {
                    required property var modelData
                    width: parent.width
                    row: modelData
                }
            }
            TertiaryButton {
                objectName: "showAllOrigins"
                visible: root.section.toggle.length > 0
                text: root.section.toggle
                onClicked: root.page.toggleAllOrigins()
            }
            Item {
                width: parent.width
                height: direct.implicitHeight + 4
                Text {
                    id: direct
                    y: 4
                    width: parent.width
                    text: "Direct means someone typed the address, used a bookmark, or tapped a link in an app that hides where it came from (Reddit, X and Threads apps often do). Post the links under Links to share, at the bottom of this page, and those visits show by name."
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
