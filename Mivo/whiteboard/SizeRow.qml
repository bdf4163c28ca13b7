import QtQuick
import Mivo.Ui

// One thickness preset: a sample capsule of the preset's own thickness, its name and a checkmark when current.
Item {
    id: root
    property real lineWidth
    property string name
    property color color
    property bool on: false
    signal clicked()
    width: 150
    height: 30
    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.selected: on
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: hover.hovered ? Env.colors.surface2 : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Rectangle {
        id: sample
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        width: 44
        height: root.lineWidth
        radius: height / 2
        color: root.color
    }
    Text {
        anchors.left: sample.right
        anchors.leftMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        text: root.name
        textFormat: Text.PlainText
        font: Theme.uiFont(12, 500)
        color: Env.colors.ink
    }
    SymbolImage {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: root.on
        name: "checkmark"
        pointSize: 10
        color: Env.colors.accentInk
    }
    HoverHandler { id: hover }
    MouseArea { anchors.fill: parent; onClicked: root.clicked() }
}
