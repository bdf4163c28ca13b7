import QtQuick
import Mivo.Ui

// A toolbar chip that opens a popover: its content and a small chevron, on surface2 while open or hovered,
// pressed to 0.97.
Item {
    id: root
    property bool on: false
    property string tip
    property string accessibleName
    default property alias content: sample.data
    signal clicked()
    readonly property bool hovering: hover.hovered
    width: row.implicitWidth + 16
    height: 28
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    Rectangle {
        anchors.fill: parent
        radius: 14
        scale: area.pressed ? 0.97 : 1
        color: root.on || root.hovering ? Env.colors.surface2 : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        // What the chip shows (the colour's dot, the thickness' capsule), then its chevron.
        Item {
            id: sample
            width: childrenRect.width
            height: 28
        }
        SymbolImage {
            name: "chevron.down"
            pointSize: 8
            color: Env.colors.muted2
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    QuickTip { anchors.fill: parent; text: root.tip }
    HoverHandler { id: hover }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
