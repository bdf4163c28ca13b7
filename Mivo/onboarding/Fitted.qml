import QtQuick

// Content of a fixed design size scaled uniformly into the space it is given and centred.
Item {
    id: root
    property size design: Qt.size(600, 340)
    default property alias content: holder.data
    Item {
        id: holder
        width: root.design.width
        height: root.design.height
        anchors.centerIn: parent
        scale: Math.min(root.width / root.design.width, root.height / root.design.height)
    }
}
