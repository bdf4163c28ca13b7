import QtQuick
import Mivo.Island

// The island as the previews draw it: the island view at its own size, padded by 20 points on every edge, on the
// grey of a desktop's top bar area (DDE3EA).
Rectangle {
    id: root
    required property IslandState island
    color: "#DDE3EA"
    implicitWidth: view.implicitWidth + 40
    implicitHeight: view.implicitHeight + 40
    width: implicitWidth
    height: implicitHeight
    IslandView {
        id: view
        x: 20
        y: 20
        width: implicitWidth
        height: implicitHeight
        island: root.island
    }
}
