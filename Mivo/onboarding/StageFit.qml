import QtQuick

// A stage of 600 points' design width (its content 536 wide, padded 32 on every side) scaled uniformly into
// `width` by `maxHeight`; before the content is measured the stage counts as 300 high.
Item {
    id: root
    property real maxHeight: 300
    // The unscaled content's height; 0 until it is measured.
    property real contentHeight: 0
    default property alias content: holder.data
    readonly property real natural: contentHeight > 0 ? contentHeight + 64 : 300
    readonly property real fit: Math.min(width / 600, maxHeight / natural)
    implicitHeight: natural * fit
    height: implicitHeight

    Item {
        id: stage
        width: 600
        height: root.natural
        anchors.centerIn: parent
        scale: root.fit
        Item {
            id: holder
            x: 32
            y: 32
            width: 536
            height: root.contentHeight
        }
    }
}
