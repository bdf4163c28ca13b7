import QtQuick

// Dragging a card or tile of the island's files pane out of the island: the file's (or link's) address, for the
// call's application or the desktop to take. Nothing to drag without an address.
Item {
    id: root
    property string address
    Drag.dragType: Drag.Automatic
    Drag.supportedActions: Qt.CopyAction
    Drag.mimeData: ({ "text/uri-list": root.address + "\r\n", "text/plain": root.address })
    Drag.active: drag.active
    DragHandler {
        id: drag
        enabled: root.address.length > 0
        target: null
    }
}
