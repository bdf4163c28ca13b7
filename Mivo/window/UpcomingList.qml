import QtQuick
import Mivo.Ui
import Mivo.Window

// The meetings after the next one, by day: a heading per day, then one row per meeting with its time, title
// and calendar colour (green with "Now" while it runs), the "Prepared" mark and Join on hover.
Column {
    id: root
    required property WindowModel model
    // Days part by their heading's top padding; rows of one day sit 2 apart.
    spacing: 2
    Row {
        width: parent.width
        Overline { text: "Upcoming"; icon: "calendar"; hue: Theme.Blue }
    }
    Repeater {
        model: root.model.upcoming
        delegate: Column {
            id: row
            required property string meetingId
            required property string title
            required property string time
            required property string calendarColor
            required property string platform
            required property string dayLabel
            required property string dayDate
            required property bool running
            required property bool joinable
            required property bool prepared
            required property bool firstOfDay
            required property var faces
            width: root.width // qmllint disable unqualified
            Text {
                visible: row.firstOfDay
                topPadding: 12
                text: row.dayLabel + " \u00B7 " + row.dayDate
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
                bottomPadding: 4
            }
            Item {
                id: line
                x: -12
                width: row.width + 24
                height: 44
                Rectangle { anchors.fill: parent; radius: 10; color: hover.hovered ? Env.colors.surface : "transparent" }
                HoverHandler { id: hover }
                TapHandler { onTapped: root.model.openCalendarMeeting(row.meetingId) } // qmllint disable unqualified
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Text {
                        width: 64
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.time
                        textFormat: Text.PlainText
                        font: Theme.uiFont(13, 500)
                        color: Env.colors.muted
                    }
                    Rectangle {
                        width: 3
                        height: 24
                        radius: 1.5
                        anchors.verticalCenter: parent.verticalCenter
                        color: row.running ? Env.colors.green
                             : row.calendarColor.length > 0 ? row.calendarColor : Env.colors.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.title
                        textFormat: Text.PlainText
                        font: Theme.bodyStrong
                        color: Env.colors.ink
                        elide: Text.ElideRight
                        width: Math.min(implicitWidth, line.width - 360)
                    }
                    StatusPill { anchors.verticalCenter: parent.verticalCenter; visible: row.running; text: "Now"; kind: StatusKind.Ready; filled: true }
                    StatusPill { anchors.verticalCenter: parent.verticalCenter; visible: row.prepared; text: "Prepared"; kind: StatusKind.Ready }
                }
                Row {
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    AvatarStack { anchors.verticalCenter: parent.verticalCenter; faces: row.faces; size: 22; max: 3 }
                    Text { anchors.verticalCenter: parent.verticalCenter; text: row.platform; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.muted }
                    TertiaryButton {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: row.joinable
                        opacity: hover.hovered ? 1 : 0
                        enabled: hover.hovered
                        text: "Join"
                        tinted: true
                        onClicked: root.model.join(row.meetingId) // qmllint disable unqualified
                    }
                }
            }
        }
    }
}
