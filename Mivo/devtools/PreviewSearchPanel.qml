import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// The search panel over an empty window, 1040 × 640 on the page colour.
Rectangle {
    id: root
    required property SearchHost host
    width: 1040
    height: 640
    color: Env.colors.bg
    SearchOverlay { anchors.fill: parent; host: root.host }
}
