import QtQuick
import Mivo.Ui

// Content padded on all four edges over a rounded fill; no outline, no shadow.
Item {
    id: root
    property real radius: 0
    property real padding: 0
    property color fill: Env.colors.card
    default property alias content: holder.data
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null
    implicitWidth: (contentItem ? contentItem.implicitWidth : 0) + 2 * padding
    implicitHeight: (contentItem ? contentItem.implicitHeight : 0) + 2 * padding

    Rectangle {
        anchors.fill: parent
        radius: root.radius
        color: root.fill
    }
    Item {
        id: holder
        anchors.fill: parent
        anchors.margins: root.padding
    }
}
