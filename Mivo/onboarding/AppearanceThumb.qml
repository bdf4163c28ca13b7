import QtQuick
import Mivo.Ui

// A thumbnail of one look: the light window, the dark one, or both split along the diagonal from the top right
// to the bottom left (light above and left of it, dark below and right).
Item {
    id: root
    property string choice: "system"
    readonly property real diagonal: Math.sqrt(width * width + height * height)
    // The turn that lays a clip's leading edge along the diagonal, its inside towards the lower right.
    readonly property real turn: Math.atan2(width, height)

    MiniWindow { anchors.fill: parent; dark: root.choice === "dark" }
    Item {
        visible: root.choice === "system"
        x: root.width
        y: 0
        width: root.diagonal
        height: root.diagonal
        transformOrigin: Item.TopLeft
        rotation: root.turn * 180 / Math.PI
        clip: true
        MiniWindow {
            dark: true
            width: root.width
            height: root.height
            x: -root.width * Math.cos(root.turn)
            y: root.width * Math.sin(root.turn)
            transformOrigin: Item.TopLeft
            rotation: -root.turn * 180 / Math.PI
        }
    }
}
