pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Workspace

// "Last time": what the other side wanted and what the user promised at the last meeting with the same people,
// the tasks still open from earlier meetings (a click ticks one off), and today's points.
Column {
    id: root
    required property WorkspacePage page
    spacing: 24

    Column {
        width: parent.width
        spacing: 10
        Row {
            spacing: 8
            Overline { id: lastTime; text: "Last time"; icon: "clock.arrow.circlepath"; hue: Theme.Violet }
            Text {
                objectName: "briefLine"
                y: lastTime.height - height
                text: root.page.briefLine
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted2
            }
        }
        HistoryFacet { width: parent.width; title: "They wanted"; lines: root.page.briefWanted }
        HistoryFacet { width: parent.width; title: "You promised"; lines: root.page.briefPromised }
        Text {
            objectName: "briefFallback"
            visible: text.length > 0
            width: parent.width
            text: root.page.briefFallback
            textFormat: Text.PlainText
            font: Theme.body
            color: Env.colors.ink
            wrapMode: Text.Wrap
            lineHeight: 1.15
        }
        TertiaryButton {
            objectName: "openPreviousButton"
            x: -8
            tinted: true
            text: "Open that meeting"
            onClicked: root.page.openPreviousMeeting()
        }
    }

    Column {
        visible: root.page.briefPending.length > 0
        width: parent.width
        spacing: 8
        Overline { text: "Still pending"; icon: "hourglass"; hue: Theme.Orange }
        Column {
            width: parent.width
            spacing: 4
            Repeater {
                model: root.page.briefPending
                delegate: PendingRow {
                    required property var modelData
                    width: parent.width
                    itemId: modelData.id
                    task: modelData.task
                    owner: modelData.owner
                    onResolve: root.page.resolvePending(itemId)
                }
            }
        }
    }

    Column {
        visible: root.page.briefToday.length > 0
        width: parent.width
        spacing: 8
        Overline { text: "Today"; icon: "sun.max.fill"; hue: Theme.Amber }
        Column {
            width: parent.width
            spacing: 6
            Repeater {
                model: root.page.briefToday
                delegate: Bullet {
                    required property string modelData
                    width: parent.width
                    text: modelData
                }
            }
        }
    }
}
