import QtQuick
import Mivo.Ui
import Mivo.SearchUi

// Home's search entry padded 24 points in a frame of the given width, 150 points high, on the page colour.
Rectangle {
    id: root
    required property SearchHost host
    property real frameWidth: 860
    width: frameWidth
    height: 150
    color: Env.colors.bg
    SearchHero { x: 24; y: 24; width: root.width - 48; host: root.host }
}
