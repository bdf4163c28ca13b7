import QtQuick
import Mivo.Ui

// One day of the strip: "Today", "Tomorrow" or the short weekday over the day and short month; a hover
// highlight on the days not chosen. The chosen day is the strip's one stop of Tab and Shift+Tab (Space, Return or
// Enter picks a day focused otherwise); the strip's arrows move between the days.
Item {
    id: tab
    required property int index
    required property string weekday
    required property string dayText
    required property bool selected
    signal picked()
    objectName: "dayTab" + index
    width: 74
    height: 44
    activeFocusOnTab: tab.selected
    KeyboardFocus.onActivated: tab.picked()
    Accessible.role: Accessible.PageTab
    Accessible.name: tab.weekday + " " + tab.dayText
    Accessible.selected: tab.selected
    Rectangle {
        anchors.fill: parent
        color: Env.colors.surface2
        opacity: tabArea.containsMouse && !tab.selected ? 0.6 : 0
    }
    Column {
        anchors.centerIn: parent
        spacing: 2
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab.weekday
            font: Theme.uiFont(12, 600)
            color: tab.selected ? Env.colors.ink : Env.colors.muted
        }
        Text {
            textFormat: Text.PlainText
            anchors.horizontalCenter: parent.horizontalCenter
            text: tab.dayText
            font: Theme.caption
            color: tab.selected ? Env.colors.muted : Env.colors.muted2
        }
    }
    FocusRing { shown: tab.KeyboardFocus.shown; controlRadius: 8; inside: true }
    MouseArea {
        id: tabArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: tab.picked()
    }
}
