pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The meetings after the next one, by day: a heading per day, then one 40-point row per meeting with its time,
// calendar dot (green with "Now" while it runs), title, the "Prepared" mark and purpose, Join on hover, length
// and place, and the faces. Rows hang 12 outside the column so their hover fill reaches past its edges. By
// keyboard each row is a stop of Tab (then its Join) that Space, Return or Enter opens, the arrows move between
// the rows and the Menu key opens the row's menu.
Column {
    id: root
    required property WindowModel model
    spacing: 6
    Item {
        width: parent.width
        height: 28
        Overline { anchors.verticalCenter: parent.verticalCenter; text: "Upcoming"; hue: Theme.Slate }
        TertiaryButton {
            anchors.right: parent.right
            anchors.rightMargin: -8
            anchors.verticalCenter: parent.verticalCenter
            text: "Calendar"
            onClicked: root.model.selectSection("calendar")
        }
    }
    // The rows waiting for their looks, in order, and the one being made: one at a time, so that the top rows,
    // those on screen, come first (Qt makes the latest of several objects underway first).
    property var waiting: []
    property var making: null
    // `waiter` is a row's line, which has makeLooks(mode).
    function ask(waiter) {
        if (Theme.previewMode || Env.unscrolled) {
            waiter.makeLooks(Qt.Synchronous)
            return
        }
        root.waiting.push(waiter)
        if (root.making === null)
            root.next()
    }
    function next() {
        while (root.waiting.length > 0) {
            const line = root.waiting.shift()
            // A row the list has let go of (the calendar changed) is skipped.
            if (!line || !line.parent)
                continue
            const job = line.makeLooks(Qt.Asynchronous)
            if (job.status === Component.Loading) {
                root.making = job
                job.onStatusChanged = (status) => {
                    if (status === Component.Loading)
                        return
                    root.making = null
                    root.next()
                }
                return
            }
        }
    }
    Column {
        id: rows
        x: -12
        width: parent.width + 24
        Repeater {
            model: root.model.upcoming
            delegate: Column {
                id: row
                required property string meetingId
                required property string title
                required property string time
                required property string detail
                required property string purpose
                required property string calendarColor
                required property string dayLabel
                required property string dayDate
                required property bool running
                required property bool joinable
                required property bool prepared
                required property bool firstOfDay
                required property var faces
                required property string removalTitle
                required property string removalMessage
                width: rows.width
                Text {
                    visible: row.firstOfDay
                    x: 12
                    width: row.width - 24
                    topPadding: 12
                    bottomPadding: 2
                    text: row.dayLabel + " \u00B7 " + row.dayDate
                    textFormat: Text.PlainText
                    font: Theme.captionStrong
                    color: Env.colors.muted2
                }
                Item {
                    id: line
                    objectName: "upcomingRow:" + row.meetingId
                    width: row.width
                    height: 40
                    activeFocusOnTab: true
                    KeyboardFocus.list: rows
                    KeyboardFocus.onActivated: root.model.openCalendarMeeting(row.meetingId)
                    KeyboardFocus.onMenuRequested: line.openMenu(12, line.height)
                    Accessible.role: Accessible.Button
                    Accessible.name: row.time + ", " + row.title
                    HoverHandler { id: hover }
                    TapHandler { onTapped: root.model.openCalendarMeeting(row.meetingId) }
                    TapHandler {
                        id: secondary
                        acceptedButtons: Qt.RightButton
                        onTapped: line.openMenu(secondary.point.position.x, secondary.point.position.y)
                    }
                    // The menu and the removal question are made when first asked for: one of each per row
                    // would hold up Home's first showing of a full week by far more than the rows themselves.
                    property RowMenu menu: null
                    property RemovalConfirmation confirmation: null
                    function openMenu(x: real, y: real) {
                        if (!line.menu)
                            line.menu = menuComponent.createObject(line) as RowMenu
                        line.menu.popup(line, x, y)
                    }
                    Component {
                        id: menuComponent
                        RowMenu {
                            objectName: "rowMenu"
                            entries: (row.joinable ? [{symbol: "arrow.up.right", text: "Join"}] : []).concat([
                                {symbol: "text.badge.checkmark", text: "Prepare"},
                                {separator: true},
                                {symbol: "trash", text: row.removalTitle + "\u2026", destructive: true, action: "remove"}])
                            onChosen: (index) => {
                                const entry = entries[index]
                                if (entry.text === "Join")
                                    root.model.join(row.meetingId)
                                else if (entry.text === "Prepare")
                                    root.model.openCalendarMeeting(row.meetingId)
                                else if (entry.action === "remove") {
                                    if (!line.confirmation)
                                        line.confirmation = confirmationComponent.createObject(line) as RemovalConfirmation
                                    line.confirmation.open()
                                }
                            }
                        }
                    }
                    Component {
                        id: confirmationComponent
                        RemovalConfirmation {
                            objectName: "removalConfirmation"
                            title: row.removalTitle
                            message: row.removalMessage
                            onConfirmed: root.model.removeMeeting(row.meetingId)
                        }
                    }
                    // What the row shows is made in steps between frames (at once in pictures), from the top down:
                    // a full week of rows made in one go would hold the window still for a long moment. Until then
                    // the row keeps its place, its keyboard stop, its clicks and its menu.
                    function makeLooks(mode: int): var { return looksComponent.incubateObject(line, {}, mode) }
                    Component.onCompleted: root.ask(line)
                    Component {
                        id: looksComponent
                        Item {
                            id: face
                            objectName: "upcomingRowLooks"
                            anchors.fill: parent
                            // Join shows while the pointer is over the row or the keyboard is on it.
                            readonly property bool keyed: line.activeFocus || join.activeFocus
                            FocusRing { shown: line.KeyboardFocus.shown; controlRadius: 8 }
                            Rectangle {
                                anchors.fill: parent
                                radius: 8
                                color: hover.hovered ? Env.colors.surface : "transparent"
                                Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                            }
                            Row {
                                id: lead
                                x: 12
                                width: trail.x - 12 - x
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 12
                                Text {
                                    width: 70
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.time
                                    textFormat: Text.PlainText
                                    font: Theme.uiFont(13, 500)
                                    color: Env.colors.ink
                                }
                                Rectangle {
                                    width: 7
                                    height: 7
                                    radius: 3.5
                                    anchors.verticalCenter: parent.verticalCenter
                                    color: row.running ? Env.colors.green
                                         : row.calendarColor.length > 0 ? row.calendarColor : Env.colors.accent
                                }
                                Row {
                                    id: texts
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: lead.width - 70 - 7 - 24
                                    spacing: 6
                                    // The title keeps its width; the purpose gives way first.
                                    readonly property real marks: (now.visible ? now.width + 6 : 0) + (check.visible ? check.width + 6 : 0)
                                    Text {
                                        id: heading
                                        objectName: "upcomingRowTitle"
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: row.title
                                        textFormat: Text.PlainText
                                        font: Theme.bodyStrong
                                        color: Env.colors.ink
                                        elide: Text.ElideRight
                                        width: Math.min(implicitWidth, Math.max(0, texts.width - texts.marks))
                                    }
                                    StatusPill { id: now; anchors.verticalCenter: parent.verticalCenter; visible: row.running; text: "Now"; kind: StatusKind.Live }
                                    SymbolImage {
                                        id: check
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: row.prepared
                                        name: "checkmark.circle.fill"
                                        pointSize: 11
                                        color: Env.colors.green
                                        QuickTip { anchors.fill: parent; text: "Prepared" }
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        visible: row.purpose.length > 0 && width > 0
                                        text: row.purpose
                                        textFormat: Text.PlainText
                                        font: Theme.callout
                                        color: Env.colors.muted2
                                        elide: Text.ElideRight
                                        width: Math.min(implicitWidth, Math.max(0, texts.width - texts.marks - heading.width - 6))
                                    }
                                }
                            }
                            Row {
                                id: trail
                                anchors.right: parent.right
                                anchors.rightMargin: 12
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 12
                                TertiaryButton {
                                    id: join
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: row.joinable
                                    opacity: hover.hovered || face.keyed ? 1 : 0
                                    enabled: hover.hovered || face.keyed
                                    Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                                    text: "Join"
                                    tinted: true
                                    onClicked: root.model.join(row.meetingId)
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: row.detail
                                    textFormat: Text.PlainText
                                    font: Theme.caption
                                    color: Env.colors.muted2
                                }
                                AvatarStack {
                                    anchors.verticalCenter: parent.verticalCenter
                                    visible: row.faces.length > 0
                                    faces: row.faces
                                    size: 20
                                    max: 4
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
