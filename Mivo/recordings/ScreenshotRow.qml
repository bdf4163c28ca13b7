import QtQuick
import Mivo.Ui
import Mivo.Recordings

// One screenshot on the Recordings page, 56 points high: the select mark in select mode, a 56 × 36 thumbnail
// (the camera symbol until it loads), the meeting's title ("Screenshot" without one) and when it was taken, and
// the delete button on hover. A click opens it in the viewer, or selects it in select mode or with Ctrl. By
// keyboard the row is a stop of Tab that Space, Return or Enter opens (or selects), the arrows move along
// `list` and the Menu key opens the context menu.
Item {
    id: root
    required property RecordingsPage page
    required property string key
    required property string title
    required property string when
    required property url source
    required property bool selected
    required property int item
    property bool previewHovered: false
    // The list the row belongs to, for the arrows.
    property Item list: null
    // The pointer anywhere over it, its buttons too: the area's own hover goes to a button under the pointer,
    // and the buttons shown only while hovered would switch themselves off under it.
    readonly property bool hovering: pointerOver.hovered || root.previewHovered
    height: 56
    activeFocusOnTab: true
    KeyboardFocus.list: root.list
    KeyboardFocus.onActivated: root.page.activate(root.item, 0)
    KeyboardFocus.onMenuRequested: menu.popup(root, 12, root.height)
    Accessible.role: Accessible.Button
    Accessible.name: root.title
    Accessible.selected: root.selected

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.selected ? Env.colors.accentTint : mouse.pressed ? Env.colors.surface2
             : root.hovering ? Env.colors.cardHover : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    HoverHandler { id: pointerOver }
    MouseArea {
        id: mouse
        objectName: "screenshotRowArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onClicked: (event) => {
            if (event.button === Qt.RightButton)
                menu.popup()
            else
                root.page.activate(root.item, event.modifiers)
        }
    }
    Row {
        x: 12
        width: parent.width - 24
        height: parent.height
        spacing: 14
        SelectionMark {
            visible: root.page.selecting
            anchors.verticalCenter: parent.verticalCenter
            selected: root.selected
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 56
            height: 36
            radius: 8
            color: Env.colors.surface2
            SymbolImage {
                anchors.centerIn: parent
                visible: shot.status !== ShotThumbnail.Ready
                name: "camera.viewfinder"
                pointSize: 12
                color: Env.colors.muted
            }
            ShotThumbnail {
                id: shot
                anchors.fill: parent
                source: root.source
                radius: 8
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - 36
            spacing: 3
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                font: Theme.bodyStrong
                color: Env.colors.ink
                elide: Text.ElideRight
            }
            Text {
                text: root.when
                textFormat: Text.PlainText
                font: Theme.caption
                color: Env.colors.muted
            }
        }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 10 }
    IconButton {
        objectName: "deleteScreenshotButton"
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        readonly property bool shown: root.hovering && !root.page.selecting
        opacity: shown ? 1 : 0
        enabled: shown
        systemName: "trash"
        help: "Delete screenshot"
        size: 28
        onClicked: root.page.deleteScreenshot(root.key)
    }
    ContextMenu {
        id: menu
        entries: [{ text: "Delete screenshot", symbol: "trash", destructive: true, action: "delete" }]
        onChosen: root.page.deleteScreenshot(root.key)
    }
}
