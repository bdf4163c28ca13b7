import QtQuick
import Mivo.Ui

// A page's readable column: at most 900 points wide with 44-point margins, centred in the pane less a legacy
// scroll bar (`scrollerWidth`, 0 with overlay scroll bars) by a leading inset. `paneWidth` 0: not measured yet.
Item {
    id: root
    property real paneWidth: 0
    property real scrollerWidth: 0
    default property alias content: holder.data
    readonly property var frame: Theme.pageColumn(paneWidth, scrollerWidth, width)
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null
    implicitHeight: contentItem ? contentItem.implicitHeight : 0

    Item {
        id: column
        x: root.frame.x
        width: root.frame.width
        height: root.height
        Item {
            id: holder
            anchors.fill: parent
            anchors.leftMargin: 44
            anchors.rightMargin: 44
        }
    }
}
