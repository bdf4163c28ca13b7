import QtQuick
import Mivo.Ui

// Content padded over a surface-filled rounded rectangle with a contact shadow, a wide soft shadow and a
// 1-point ring inside its edge. The ring takes no clicks.
Item {
    id: root
    property real radius: 12
    property real padding: 16
    default property alias content: holder.data
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null
    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + 2 * padding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + 2 * padding

    BoxShadow {
        anchors.fill: shape
        anchors.margins: -extent
        radius: root.radius
        color: Env.colors.floatShadow
        opacity: 0.5
        blur: 12
        offsetY: 4
    }
    BoxShadow {
        anchors.fill: shape
        anchors.margins: -extent
        radius: root.radius
        color: Env.colors.hairShadow
        blur: 1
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
        anchors.margins: root.padding
    }
    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: "transparent"
        border.width: 1
        border.color: Env.colors.ring
    }
}
