pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Window

// The days the scheduler offers as a row of tabs ("Today", "Tomorrow", then short weekday names, each over the
// day and short month); an accent underline slides to the chosen day, which is centred when it changes and at
// the leading edge when the strip comes on screen. Whole-page pictures show the first days unscrolled, at the
// list's own tab width, as far as the strip's edge (the last one cut there, as the list shows it).
Item {
    id: root
    required property SchedulerView view
    implicitHeight: 44
    implicitWidth: Env.unscrolled ? 6 * 74 + 2 : 400
    readonly property int stillCount: Math.max(1, Math.ceil((width - 2) / 74))

    // A still picture: the first days in a plain row, the underline under the chosen one.
    Item {
        visible: Env.unscrolled
        anchors.fill: parent
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        clip: true
        Row {
            Repeater {
                model: Env.unscrolled ? root.view.days : null
                delegate: DayTab {
                    visible: index < root.stillCount
                    width: visible ? 74 : 0
                    Rectangle {
                        visible: parent.selected
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: 2
                        radius: 1
                        color: Env.colors.accent
                    }
                }
            }
        }
    }
    ListView {
        id: list
        objectName: "dayList"
        visible: !Env.unscrolled
        anchors.fill: parent
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        orientation: ListView.Horizontal
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: Env.unscrolled ? null : root.view.days
        currentIndex: root.view.selectedDay
        // The underline is the strip's own item in the list's content rather than the list's highlight: the list
        // never made a highlight item for this strip (its current tab exists, its highlight item stays null), so
        // the chosen day showed no underline.
        Rectangle {
            objectName: "dayUnderline"
            parent: list.contentItem
            z: 2
            visible: list.currentIndex >= 0
            x: list.currentIndex * 74
            y: list.height - height
            width: 74
            height: 2
            radius: 1
            color: Env.colors.accent
            Behavior on x {
                enabled: !Theme.previewMode
                NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing }
            }
        }
        // One stop of Tab for the whole strip, as a tab bar is: Tab and Shift+Tab come to the chosen day, Left and
        // Right choose the day before or after it (Home and End the first and the last), and the focus goes with
        // the choice.
        delegate: DayTab {
            id: day
            onPicked: root.view.selectDay(index)
            Keys.onPressed: event => {
                if (event.modifiers !== Qt.NoModifier)
                    return
                const last = list.count - 1
                const to = event.key === Qt.Key_Left ? day.index - 1 : event.key === Qt.Key_Right ? day.index + 1
                         : event.key === Qt.Key_Home ? 0 : event.key === Qt.Key_End ? last : -2
                if (to === -2)
                    return
                event.accepted = true
                if (to < 0 || to > last || to === day.index)
                    return
                root.view.selectDay(to)
                list.ringCurrent()
            }
        }
        // The choice was made from the keyboard: the focus follows it to the newly chosen tab, which the list
        // keeps as its current item however far it is from the one before. The list hands its current item the
        // focus itself, as code does, which draws no ring: it is given again as the keyboard gives it.
        function ringCurrent() {
            if (!list.currentItem)
                return
            if (list.currentItem.activeFocus)
                list.currentItem.focus = false
            list.currentItem.forceActiveFocus(Qt.TabFocusReason)
        }
        NumberAnimation {
            id: centring
            target: list
            property: "contentX"
            duration: Theme.springMs
            easing: Theme.springEasing
        }
        // Whether the strip has been put at its leading edge: until then a change of the chosen day (the sheet
        // working out which day it opens on) is no change to centre, and a centring started then would run on
        // after that placing and undo it.
        property bool led: false
        function centreOn(index) {
            if (index < 0 || Env.unscrolled || !led)
                return
            const target = Math.max(0, Math.min(index * 74 - (width - 74) / 2, contentWidth - width))
            centring.stop()
            if (Theme.previewMode) {
                contentX = target
                return
            }
            centring.to = target
            centring.start()
        }
        onCurrentIndexChanged: centreOn(currentIndex)
        // On the next turn, once the tabs exist: the chosen day at the leading edge.
        Timer {
            id: lead
            interval: 0
            onTriggered: {
                centring.stop()
                if (list.currentIndex >= 0)
                    list.positionViewAtIndex(list.currentIndex, ListView.Beginning)
                list.led = true
            }
        }
        Component.onCompleted: lead.start()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Env.colors.line
    }
}
