import QtQuick
import Mivo.Ui
import Mivo.Island

// The expanded island's resize handle: a small capsule in a 64 × 22 area; dragging it changes the island's
// height (measured in the scene, so the handle moving with the growing island does not change the drag), the
// accessibility actions step it by 20 points.
Item {
    id: root
    required property IslandState island
    width: 64
    height: 22
    Accessible.role: Accessible.Slider
    Accessible.name: "Resize notch"
    Accessible.onIncreaseAction: island.resizeBy(20)
    Accessible.onDecreaseAction: island.resizeBy(-20)

    Rectangle {
        anchors.centerIn: parent
        width: hover.hovered ? 40 : 32
        height: 4
        radius: 2
        color: hover.hovered ? Theme.island.ink : Theme.island.muted2
        Behavior on width { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    HoverHandler { id: hover; cursorShape: Qt.SizeVerCursor }
    DragHandler {
        id: drag
        target: null
        dragThreshold: 1
        onTranslationChanged: if (active) root.island.resizeTo(centroid.scenePosition.y - centroid.scenePressPosition.y)
        onActiveChanged: if (!active) root.island.endResize()
    }
    // Going away in the middle of a drag still ends it.
    Component.onDestruction: if (drag.active && root.island) root.island.endResize()
    QuickTip { anchors.fill: parent; text: "Drag to resize" }
}
