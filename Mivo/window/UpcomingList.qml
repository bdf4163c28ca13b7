import QtQuick
import Mivo.Ui
import Mivo.Window
// The rows are plain maps and lists of the window model, and delegates reach the view by its id.
// qmllint disable unqualified property type

// The meetings after the next one, by day: a heading per day, then one row per meeting with its time, title
// and calendar colour (green with "Now" while it runs), the "Prepared" mark and Join on hover.
Column {
    id: root
    required property WindowModel model
    spacing: 14
    Row {
        width: parent.width
        Overline { text: "Upcoming"; icon: "calendar"; hue: Theme.Blue }
    }
    Repeater {
        model: root.model.upcomingDays
        delegate: Column {
            id: day
            required property var modelData
            width: root.width
            spacing: 2
            Text {
                text: day.modelData.label + " \u00B7 " + day.modelData.date
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
                bottomPadding: 4
            }
            Repeater {
                model: day.modelData.rows
                delegate: Item {
                    id: row
                    required property var modelData
                    x: -12
                    width: day.width + 24
                    height: 44
                    Rectangle { anchors.fill: parent; radius: 10; color: hover.hovered ? Env.colors.surface : "transparent" }
                    HoverHandler { id: hover }
                    TapHandler { onTapped: root.model.openCalendarMeeting(row.modelData.id) }
                    Row {
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 12
                        Text {
                            width: 64
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.time
                            textFormat: Text.PlainText
                            font: Theme.uiFont(13, 500)
                            color: Env.colors.muted
                        }
                        Rectangle {
                            width: 3
                            height: 24
                            radius: 1.5
                            anchors.verticalCenter: parent.verticalCenter
                            color: row.modelData.running ? Env.colors.green
                                 : row.modelData.color.length > 0 ? row.modelData.color : Env.colors.accent
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font: Theme.bodyStrong
                            color: Env.colors.ink
                            elide: Text.ElideRight
                            width: Math.min(implicitWidth, row.width - 360)
                        }
                        StatusPill { anchors.verticalCenter: parent.verticalCenter; visible: row.modelData.running; text: "Now"; kind: StatusKind.Ready; filled: true }
                        StatusPill { anchors.verticalCenter: parent.verticalCenter; visible: row.modelData.prepared; text: "Prepared"; kind: StatusKind.Ready }
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.rightMargin: 12
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 10
                        AvatarStack { anchors.verticalCenter: parent.verticalCenter; faces: row.modelData.faces; size: 22; max: 3 }
                        Text { anchors.verticalCenter: parent.verticalCenter; text: row.modelData.platform; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.muted }
                        TertiaryButton {
                            anchors.verticalCenter: parent.verticalCenter
                            visible: row.modelData.joinable
                            opacity: hover.hovered ? 1 : 0
                            enabled: hover.hovered
                            text: "Join"
                            tinted: true
                            onClicked: root.model.join(row.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
