import QtQuick
import Mivo.Ui

// One bulleted line of body text: a small symbol ("circle.fill" at 4 points, any other at 9) in its colour,
// then the text, wrapping.
Row {
    id: root
    property string text
    property string symbol: "circle.fill"
    property color color: Env.colors.muted2
    spacing: 9
    Item {
        width: 11
        height: line.font.pixelSize * 1.3
        SymbolImage {
            anchors.centerIn: parent
            name: root.symbol
            pointSize: root.symbol === "circle.fill" ? 4 : 9
            color: root.color
        }
    }
    Text {
        id: line
        width: root.width - 20
        text: root.text
        textFormat: Text.PlainText
        font: Theme.body
        color: Env.colors.ink
        wrapMode: Text.Wrap
        lineHeight: 1.15
    }
}
