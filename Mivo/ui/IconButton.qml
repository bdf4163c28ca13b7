import QtQuick
import Mivo.Ui

// A square symbol-only button with a hover tip (`help`). Background while hovered and enabled; the symbol
// turns ink under the pointer (accentInk when tinted). Disabled: the whole button at 0.35. Its spoken label is
// the help before the first " · ".
Item {
    id: root
    property string systemName
    property string help
    property real size: 28
    property bool tinted: false
    property bool previewHovered: false
    signal clicked()

    readonly property bool hovering: hover.hovered || previewHovered
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    opacity: enabled ? 1 : 0.35
    // Tab and Shift+Tab reach it; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: Theme.accessibilityLabel(help)
    Accessible.description: help

    QuickTip {
        anchors.fill: parent
        text: root.help
    }
    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.tinted ? Env.colors.accentTint : Env.colors.surface2
        opacity: root.hovering && root.enabled ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    SymbolImage {
        anchors.centerIn: parent
        name: root.systemName
        pointSize: root.size * 0.46
        color: root.tinted ? Env.colors.accentInk : root.hovering ? Env.colors.ink : Env.colors.muted
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 6 }
    HoverHandler { id: hover }
    MouseArea {
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
