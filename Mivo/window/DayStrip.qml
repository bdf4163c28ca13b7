import QtQuick
import Mivo.Ui
import Mivo.Window

// The days the scheduler offers as a row of tabs ("Today", "Tomorrow", then short weekday names, each over the
// day and short month); an accent underline slides to the chosen day, which is centred when it changes and at
// the leading edge when the strip comes on screen. Whole-page pictures show the first six days unscrolled.
Item {
    id: root
    required property SchedulerView view
    implicitHeight: 44
    implicitWidth: Env.unscrolled ? 6 * 74 + 2 : 400

    ListView {
        id: list
        objectName: "dayList"
        anchors.fill: parent
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        orientation: ListView.Horizontal
        interactive: !Env.unscrolled
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.view.days
        currentIndex: root.view.selectedDay
        highlightFollowsCurrentItem: true
        highlightMoveDuration: Theme.previewMode ? 0 : Theme.springMs
        highlightMoveVelocity: -1
        highlightRangeMode: ListView.NoHighlightRange
        highlight: Item {
            width: 74
            height: 44
            z: 2
            Rectangle {
                objectName: "dayUnderline"
                anchors.bottom: parent.bottom
                width: parent.width
                height: 2
                radius: 1
                color: Env.colors.accent
            }
        }
        delegate: Item {
            id: tab
            required property int index
            required property string weekday
            required property string dayText
            required property bool selected
            objectName: "dayTab" + index
            width: 74
            height: 44
            Rectangle {
                anchors.fill: parent
                color: Env.colors.surface2
                opacity: tabArea.containsMouse && !tab.selected ? 0.6 : 0
            }
            Column {
                anchors.centerIn: parent
                spacing: 2
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: tab.weekday
                    font: Theme.uiFont(12, 600)
                    color: tab.selected ? Env.colors.ink : Env.colors.muted
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: tab.dayText
                    font: Theme.caption
                    color: tab.selected ? Env.colors.muted : Env.colors.muted2
                }
            }
            MouseArea {
                id: tabArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.view.selectDay(tab.index) // qmllint disable unqualified
            }
        }
        NumberAnimation {
            id: centring
            target: list
            property: "contentX"
            duration: Theme.springMs
            easing: Theme.springEasing
        }
        function centreOn(index) {
            if (index < 0 || Env.unscrolled)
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
        Component.onCompleted: Qt.callLater(() => {
            if (!Env.unscrolled && list.currentIndex >= 0)
                list.positionViewAtIndex(list.currentIndex, ListView.Beginning)
        })
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Env.colors.line
    }
}
