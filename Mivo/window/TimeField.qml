import QtQuick
import Mivo.Ui
import Mivo.Window

// The start-time editor: hour and minute segments with steppers (and AM/PM in the 12-hour clock), the clock
// switch that changes how every time in the application is shown, and one notice: a start that has passed, or
// else the meeting it clashes with. It edits the scheduler only through the view model's operations.
Column {
    id: root
    required property SchedulerView view
    readonly property bool editing: hour.editing || minute.editing
    spacing: 12

    // The application's click-away rule ends editing on a click outside editable text; clicks inside the field
    // (its steppers, the clock switch) keep the segment editing.
    property bool clickAwayExempt: true

    Row {
        id: segments
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        TimeSegment {
            id: hour
            objectName: "hourSegment"
            view: root.view
            anchors.verticalCenter: parent.verticalCenter
            display: root.view.hourText
            highest: root.view.hourHighest
            onUp: root.view.stepHour(1)
            onDown: root.view.stepHour(-1)
            onCommit: (value) => root.view.typedHour(value)
        }
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: -2
            text: ":"
            font: Theme.uiFont(36, 700)
            color: Env.colors.ink
        }
        TimeSegment {
            id: minute
            objectName: "minuteSegment"
            view: root.view
            anchors.verticalCenter: parent.verticalCenter
            display: root.view.minuteText
            highest: 59
            onUp: root.view.stepMinute(1)
            onDown: root.view.stepMinute(-1)
            onCommit: (value) => root.view.typedMinute(value)
        }
        Item {
            visible: !root.view.use24
            width: 17
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            Rectangle { anchors.centerIn: parent; width: 1; height: 36; color: Env.colors.line }
        }
        Row {
            objectName: "meridiemSegment"
            visible: !root.view.use24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                textFormat: Text.PlainText
                objectName: "meridiemText"
                anchors.verticalCenter: parent.verticalCenter
                text: root.view.meridiemText
                font: Theme.uiFont(30, 700)
                color: Env.colors.ink
            }
            TimeStepper {
                objectName: "meridiemStepper"
                anchors.verticalCenter: parent.verticalCenter
                onUp: root.view.stepMeridiem()
                onDown: root.view.stepMeridiem()
            }
        }
    }
    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: clockRow.width
        height: clockRow.height
        Row {
            id: clockRow
            spacing: 8
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "Clock"
                font: Theme.caption
                color: Env.colors.muted2
            }
            Segmented {
                id: clock
                objectName: "clockToggle"
                options: [{ value: false, title: "12h" }, { value: true, title: "24h" }]
                onPicked: (value) => root.view.use24 = value
                // A pick writes the control's selection; the binding element keeps following the setting.
                Binding on selection { value: root.view.use24 }
            }
        }
        QuickTip { anchors.fill: parent; text: "Changes how times are shown everywhere in Mivo" }
    }
    Row {
        id: notice
        objectName: "timeNotice"
        visible: root.view.noticeKind.length > 0
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        readonly property color tint: root.view.noticeKind === "past" ? Env.colors.red : Env.colors.amber
        opacity: visible ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: root.view.noticeKind === "past" ? "clock.badge.xmark" : "exclamationmark.triangle.fill"
            pointSize: 11
            color: notice.tint
        }
        Text {
            objectName: "timeNoticeText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.view.noticeText
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: notice.tint
        }
    }
}
