import QtQuick
import Mivo.Ui

// A floating panel surface: no padding, surface fill, a wide shadow and a tight one, a 1-point line outline.
Item {
    id: root
    property real radius: 14
    default property alias content: holder.data
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null
    implicitWidth: contentItem ? contentItem.implicitWidth : 0
    implicitHeight: contentItem ? contentItem.implicitHeight : 0

    BoxShadow {
        anchors.fill: shape
        anchors.margins: -extent
        radius: root.radius
        color: Env.colors.floatShadow
        blur: 22
        offsetY: 8
    }
    BoxShadow {
        anchors.fill: shape
        anchors.margins: -extent
        radius: root.radius
        color: Env.colors.hairShadow
        blur: 2
        offsetY: 1
    }
    Rectangle {
        id: shape
        anchors.fill: parent
        radius: root.radius
        color: Env.colors.surface
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: Env.colors.line
    }
}
