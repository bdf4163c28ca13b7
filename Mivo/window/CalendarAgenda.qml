pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The Calendar page's agenda: a heading for each day, then a row per meeting that opens its workspace, with Join
// while the pointer is over it and the options button that asks before removing the event. By keyboard each row
// is a stop of Tab (then its Join and options button) that Space, Return or Enter opens; the arrows move
// between the rows.
Column {
    id: root
    required property CalendarPageView view
    Repeater {
        model: root.view.rows
        delegate: Column {
            id: row
            required property string meetingId
            required property bool firstOfDay
            required property string dayLabel
            required property string dayDate
            required property string time
            required property string duration
            required property string color
            required property bool running
            required property string title
            required property bool sample
            required property string platform
            required property bool prepared
            required property bool joinable
            required property var faces
            required property string removalTitle
            required property string removalMessage
            width: root.width
            // Day heading.
            Item {
                visible: row.firstOfDay
                width: row.width
                height: visible ? 20 + heading.height + 6 : 0
                Row {
                    id: heading
                    x: 12
                    y: 20
                    width: parent.width - 24
                    spacing: 8
                    Text { id: dayName; textFormat: Text.PlainText; text: row.dayLabel; font: Theme.uiFont(13, 600); color: Env.colors.ink; anchors.verticalCenter: parent.verticalCenter }
                    Text { id: dayDate; textFormat: Text.PlainText; text: row.dayDate; font: Theme.caption; color: Env.colors.muted2; anchors.verticalCenter: parent.verticalCenter }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(0, heading.width - dayName.width - dayDate.width - 16)
                        height: 1
                        color: Env.colors.line
                    }
                }
            }
            Item {
                id: line
                objectName: "calendarRow:" + row.meetingId
                width: row.width
                height: 62
                activeFocusOnTab: true
                KeyboardFocus.list: root
                KeyboardFocus.onActivated: root.view.open(row.meetingId)
                Accessible.role: Accessible.Button
                Accessible.name: row.time + ", " + row.title
                // The setup tour points at its pretend event's row.
                Item { anchors.fill: parent; objectName: row.sample ? "tour:calendarEvent" : "" }
                readonly property bool hovering: hover.hovered
                // Join shows while the pointer is over the row or the keyboard is on it.
                readonly property bool keyed: line.activeFocus || join.activeFocus || options.activeFocus
                FocusRing { shown: line.KeyboardFocus.shown; controlRadius: 8 }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: tap.pressed ? Env.colors.surface2 : line.hovering ? Env.colors.cardHover : "transparent"
                    Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                }
                HoverHandler { id: hover }
                TapHandler { id: tap; onTapped: root.view.open(row.meetingId) }
                Row {
                    x: 12
                    width: parent.width - 24
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 14
                    Column {
                        width: 74
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text { textFormat: Text.PlainText; text: row.time; font: Theme.uiFont(13.5, 600); color: Env.colors.ink }
                        Text { textFormat: Text.PlainText; text: row.duration; font: Theme.caption; color: Env.colors.muted2 }
                    }
                    Rectangle {
                        objectName: "calendarStripe"
                        width: 3.5
                        height: 34
                        radius: 1.75
                        anchors.verticalCenter: parent.verticalCenter
                        color: row.running ? Env.colors.hueFill(Theme.Green) : row.color
                    }
                    Column {
                        id: texts
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 74 - 3.5 - 3 * 14 - trail.width
                        spacing: 4
                        Row {
                            spacing: 8
                            Text {
                                objectName: "calendarRowTitle"
                                text: row.title
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                width: Math.min(implicitWidth, texts.width - (nowPill.visible ? nowPill.width + 8 : 0) - (row.sample ? 60 : 0))
                                font: Theme.bodyStrong
                                color: Env.colors.ink
                            }
                            SamplePill { objectName: "samplePill"; visible: row.sample }
                            StatusPill { id: nowPill; visible: row.running; text: "Now"; kind: StatusKind.Live }
                        }
                        Row {
                            spacing: 8
                            PlatformTag { name: row.platform; anchors.verticalCenter: parent.verticalCenter }
                            Row {
                                objectName: "preparedMark"
                                visible: row.prepared
                                spacing: 4
                                anchors.verticalCenter: parent.verticalCenter
                                SymbolImage { name: "checkmark.circle.fill"; pointSize: 11; color: Env.colors.hueFill(Theme.Green); anchors.verticalCenter: parent.verticalCenter }
                                Text { textFormat: Text.PlainText; text: "Prepared"; font: Theme.caption; color: Env.colors.muted }
                            }
                        }
                    }
                    Row {
                        id: trail
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        TertiaryButton {
                            id: join
                            objectName: "joinButton"
                            visible: row.joinable
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Join"
                            tinted: true
                            opacity: line.hovering || line.keyed ? 1 : 0
                            enabled: line.hovering || line.keyed
                            Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                            onClicked: root.view.join(row.meetingId)
                        }
                        Item {
                            id: options
                            objectName: "optionsButton"
                            width: 26
                            height: 26
                            anchors.verticalCenter: parent.verticalCenter
                            activeFocusOnTab: true
                            KeyboardFocus.onActivated: line.askToRemove()
                            Accessible.role: Accessible.Button
                            Accessible.name: "Meeting options"
                            FocusRing { shown: options.KeyboardFocus.shown; controlRadius: 6 }
                            SymbolImage { anchors.centerIn: parent; name: "ellipsis"; pointSize: 13; color: Env.colors.muted }
                            // Takes the press, so the row's own tap (open the meeting) never sees it.
                            MouseArea { anchors.fill: parent; onClicked: line.askToRemove() }
                            QuickTip { anchors.fill: parent; text: "Meeting options" }
                        }
                        AvatarStack {
                            visible: row.faces.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            faces: row.faces
                            size: 22
                            max: 4
                        }
                    }
                }
                // The removal question is made when first asked for: one per row would hold up the page's first
                // showing of a full calendar.
                property RemovalConfirmation confirmation: null
                function askToRemove() {
                    if (!line.confirmation)
                        line.confirmation = confirmationComponent.createObject(line) as RemovalConfirmation
                    line.confirmation.open()
                }
                Component {
                    id: confirmationComponent
                    RemovalConfirmation {
                        objectName: "removalConfirmation"
                        title: row.removalTitle
                        message: row.removalMessage
                        onConfirmed: root.view.remove(row.meetingId)
                    }
                }
            }
        }
    }
}
