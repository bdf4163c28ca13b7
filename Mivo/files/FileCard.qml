import QtQuick
import Mivo.Ui
import Mivo.Recordings
import Mivo.Files

// One file or link of a meeting as a card: the square tile with the thumbnail (else the kind's glyph), the play
// badge of a video, the pin badge of a pinned file or the remove button on hover, then the name (two lines at
// most, in a block two lines tall) and the meta line. A click opens it; the context menu opens, copies a picture,
// shows the file in Files, pins, unpins or removes. `card` is one of the tab's card values.
Item {
    id: root
    required property var card
    property FilesTabModel tab: null
    property bool previewHovered: false
    // The pointer anywhere over it, its buttons too: the area's own hover goes to a button under the pointer,
    // and the buttons shown only while hovered would switch themselves off under it.
    readonly property bool hovering: pointerOver.hovered || root.previewHovered
    readonly property bool pinned: root.card.pinned === true
    // A document's page is shown whole; pictures and movies fill the tile.
    readonly property bool fillsTile: root.card.kind === "image" || root.card.kind === "video"
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: parent.width
        spacing: 8
        scale: mouse.pressed ? 0.97 : 1.0
        Behavior on scale { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }

        Rectangle {
            id: tile
            objectName: "fileTile"
            width: parent.width
            height: width
            radius: 10
            color: Env.colors.surface2

            SymbolImage {
                anchors.centerIn: parent
                visible: picture.status !== FilePicture.Ready
                name: root.card.glyph
                pointSize: 26
                color: Env.colors.muted2
            }
            FilePicture {
                id: picture
                objectName: "filePicture"
                anchors.fill: parent
                resourceId: root.card.id
                kind: root.card.kind
                source: root.card.source
                fill: root.fillsTile
                anchors.margins: root.fillsTile ? 0 : 8
                radius: root.fillsTile ? 10 : 3
            }
            Rectangle {
                visible: root.card.kind === "video"
                anchors.centerIn: parent
                width: 32
                height: 32
                radius: 16
                color: Qt.rgba(0, 0, 0, 0.45)
                SymbolImage { anchors.centerIn: parent; name: "play.fill"; pointSize: 12; color: "white" }
            }
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Env.colors.ring
            }
            Rectangle {
                objectName: "pinBadge"
                visible: root.pinned
                x: 6
                y: 6
                width: 18
                height: 18
                radius: 9
                color: Env.colors.accent
                SymbolImage { anchors.centerIn: parent; name: "pin.fill"; pointSize: 8; color: "white" }
                QuickTip { anchors.fill: parent; text: "In every meeting" }
            }
        }

        Column {
            x: 2
            width: parent.width - 4
            spacing: 2
            Item {
                width: parent.width
                height: Math.max(30, name.implicitHeight)
                Text {
                    id: name
                    width: parent.width
                    text: root.card.name
                    textFormat: Text.PlainText
                    font: Theme.uiFont(12, 500)
                    color: Env.colors.ink
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }
            Text {
                width: parent.width
                text: root.card.meta
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted2
                wrapMode: Text.Wrap
            }
        }
    }

    HoverHandler { id: pointerOver }

    MouseArea {
        id: mouse
        objectName: "cardArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        cursorShape: Qt.PointingHandCursor
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                menu.popup()
            else if (root.tab)
                root.tab.open(root.card.id)
        }
        drag.target: dragItem
    }

    // Dragged out of the window: the file's (or link's) address.
    Item {
        id: dragItem
        Drag.active: mouse.drag.active
        Drag.dragType: Drag.Automatic
        Drag.supportedActions: Qt.CopyAction
        Drag.mimeData: ({ "text/uri-list": root.card.address.toString() + "\r\n", "text/plain": root.card.address.toString() })
    }

    // The remove button, over the tile's top-right corner while hovered (a pinned file has none).
    Item {
        objectName: "removeButton"
        visible: !root.pinned
        x: tile.width - width - 3
        y: 3
        width: 24
        height: 24
        opacity: root.hovering ? 1 : 0
        enabled: root.hovering
        Behavior on opacity { NumberAnimation { duration: Theme.fadeMs } }
        Rectangle {
            anchors.centerIn: parent
            width: 18
            height: 18
            radius: 9
            color: Qt.rgba(0, 0, 0, 0.55)
            SymbolImage { anchors.centerIn: parent; name: "xmark"; pointSize: 8; color: "white" }
        }
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            onClicked: if (root.tab) root.tab.remove(root.card.id)
        }
        QuickTip { anchors.fill: parent; text: "Remove" }
    }

    ContextMenu {
        id: menu
        entries: {
            const list = [{ text: "Open", symbol: "arrow.up.forward.app", action: "open" }]
            if (root.card.kind === "image")
                list.push({ text: "Copy image", symbol: "doc.on.doc", action: "copy" })
            if (root.card.canShow)
                list.push({ text: "Show in " + DesktopText.filesApp, symbol: "folder", action: "show" })
            list.push({ separator: true })
            if (root.pinned) {
                list.push({ text: "Unpin from every meeting", symbol: "pin.slash", destructive: true, action: "unpin" })
            } else {
                list.push({ text: "Pin to every meeting", symbol: "pin", action: "pin" })
                list.push({ text: "Remove", symbol: "trash", destructive: true, action: "remove" })
            }
            return list
        }
        onChosen: (action) => {
            if (!root.tab)
                return
            if (action === "open") root.tab.open(root.card.id)
            else if (action === "copy") root.tab.copyImage(root.card.id)
            else if (action === "show") root.tab.showInFiles(root.card.id)
            else if (action === "unpin") root.tab.unpin(root.card.id)
            else if (action === "pin") root.tab.pin(root.card.id)
            else if (action === "remove") root.tab.remove(root.card.id)
        }
    }
}
