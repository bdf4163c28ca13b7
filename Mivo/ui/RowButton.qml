import QtQuick
import Mivo.Ui

// Turns a whole list row into one button: the caller's row over a rounded fill (selected accentTint, pressed
// surface2, hovered cardHover, else none). Hover changes fade; a press alone is not animated.
Item {
    id: root
    property bool selected: false
    property bool previewHovered: false
    property bool previewPressed: false
    default property alias content: holder.data
    signal clicked()

    readonly property bool hovering: hover.hovered || previewHovered
    readonly property bool pressed: area.pressed || previewPressed
    readonly property Item contentItem: holder.children.length > 0 ? holder.children[0] : null
    // Tab and Shift+Tab reach it; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    implicitWidth: contentItem ? contentItem.implicitWidth : 0
    implicitHeight: contentItem ? contentItem.implicitHeight : 0

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: root.selected ? Env.colors.accentTint : root.pressed ? Env.colors.surface2
             : root.hovering ? Env.colors.cardHover : "transparent"
        Behavior on color {
            enabled: !root.pressed
            ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing }
        }
    }
    Item {
        id: holder
        anchors.fill: parent
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 10 }
    HoverHandler { id: hover }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
