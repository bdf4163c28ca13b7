pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui
import Mivo.Window

// What is already on the chosen day: each meeting's time range and title, the one that collides with the chosen
// slot in amber. More rows than fit in 132 points scroll inside the agenda.
Column {
    id: root
    required property SchedulerView view
    spacing: 8

    Item {
        width: root.width
        height: overline.implicitHeight
        Overline {
            id: overline
            text: "Already on this day"
            icon: "calendar"
            hue: Theme.Red
        }
        Text {
            textFormat: Text.PlainText
            objectName: "agendaCount"
            visible: root.view.dayMeetings.count > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: root.view.dayMeetings.count
            font: Theme.uiFont(11, 600)
            color: Env.colors.muted
        }
    }
    Rectangle {
        width: root.width
        height: root.view.dayMeetings.count === 0 ? freeText.implicitHeight + 22
              : Env.unscrolled ? rows.implicitHeight + 8 : Math.min(132, rows.implicitHeight + 8)
        radius: 10
        color: Qt.rgba(Env.colors.surface.r, Env.colors.surface.g, Env.colors.surface.b, 0.7)
        Text {
            id: freeText
            textFormat: Text.PlainText
            objectName: "agendaFree"
            // Said only once the day is read: a calendar that is slow to answer leaves the box empty meanwhile.
            visible: root.view.dayMeetings.count === 0 && root.view.dayRead
            x: 14
            y: 11
            width: parent.width - 28
            text: "Nothing scheduled \u2014 the whole day is free."
            font: Theme.body
            color: Env.colors.muted
        }
        Flickable {
            id: flick
            objectName: "agendaScroll"
            visible: root.view.dayMeetings.count > 0
            anchors.fill: parent
            anchors.margins: 4
            contentHeight: rows.implicitHeight
            interactive: !Env.unscrolled && contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar { visible: !Env.unscrolled && flick.contentHeight > flick.height }
            Column {
                id: rows
                width: flick.width
                spacing: 2
                Repeater {
                    model: root.view.dayMeetings
                    delegate: Rectangle {
                        id: row
                        required property string id
                        required property string timeRange
                        required property string title
                        required property bool clashes
                        objectName: "agendaRow:" + id
                        width: rows.width
                        height: 30
                        radius: 8
                        color: clashes ? Env.colors.amberTint : "transparent"
                        Row {
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: 3
                                height: 22
                                radius: 2
                                color: row.clashes ? Env.colors.amber : Env.colors.line
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.verticalCenter: parent.verticalCenter
                                width: 118
                                text: row.timeRange
                                font: Theme.uiFont(12, 500)
                                color: row.clashes ? Env.colors.amber : Env.colors.muted
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: row.width - 8 - 3 - 118 - 20 - 8
                                objectName: "agendaTitle"
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font: Theme.body
                                color: Env.colors.ink
                            }
                        }
                    }
                }
            }
        }
    }
}
