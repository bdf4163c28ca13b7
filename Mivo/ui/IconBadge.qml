import QtQuick
import Mivo.Ui

// A symbol on a tinted square: corners of 0.3 × size, the symbol at 0.44 × size in the hue's fill.
Rectangle {
    id: root
    property string symbol
    property int hue: Theme.Blue
    property real size: 28
    width: size
    height: size
    radius: 0.3 * size
    color: Env.colors.hueTint(hue)
    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        pointSize: 0.44 * root.size
        color: Env.colors.hueFill(root.hue)
    }
}
