import QtQuick
import Mivo.Ui

// One palette colour: a circle, grown a little under the pointer, with a white checkmark when it is the board's.
Item {
    id: root
    property color color
    property string name
    property bool on: false
    signal clicked()
    width: 28
    height: 28
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.selected: on
    Rectangle {
        anchors.centerIn: parent
        width: 18
        height: 18
        radius: 9
        color: root.color
        scale: hover.hovered ? 1.1 : 1
        Behavior on scale { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        SymbolImage {
            anchors.centerIn: parent
            visible: root.on
            name: "checkmark"
            pointSize: 9
            color: "white"
        }
    }
    QuickTip { anchors.fill: parent; text: root.name }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; onClicked: root.clicked() }
}
