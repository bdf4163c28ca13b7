import QtQuick
import Mivo.Ui

// The common form of the island's controls: a capsule (or circle) whose fill follows the hover, with a hover tip;
// a press runs `pressed`. The shape that is filled is the hit area.
Rectangle {
    id: root
    property color rest: Theme.island.surface2
    property color hover: Theme.island.control
    property string tip
    property string shortcut
    readonly property bool hovering: hoverHandler.hovered
    signal activated()
    radius: height / 2
    color: hovering && enabled ? hover : rest
    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    HoverHandler { id: hoverHandler }
    TapHandler { onTapped: root.activated() }
    QuickTip { anchors.fill: parent; text: root.tip; shortcut: root.shortcut }
}
