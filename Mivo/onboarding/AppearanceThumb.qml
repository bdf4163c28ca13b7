pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// A thumbnail of one look: the light window, the dark one, or both split along the diagonal from the top right
// to the bottom left (light above and left of it, dark below and right). The split is drawn in 2-point rows,
// each showing the dark window from the diagonal on, since not every renderer clips a turned rectangle.
Item {
    id: root
    property string choice: "system"
    readonly property int rows: Math.ceil(height / 2)

    MiniWindow { anchors.fill: parent; dark: root.choice === "dark" }
    Repeater {
        model: root.choice === "system" ? root.rows : 0
        Item {
            id: strip
            required property int index
            // The diagonal at the middle of the row.
            readonly property real from: root.width * (1 - (index * 2 + 1) / root.height)
            x: from
            y: index * 2
            width: root.width - from
            height: 2
            clip: true
            MiniWindow {
                dark: true
                x: -strip.from
                y: -strip.y
                width: root.width
                height: root.height
            }
        }
    }
}
