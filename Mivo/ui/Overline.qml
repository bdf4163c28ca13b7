import QtQuick
import Mivo.Ui

// A section heading: the text alone in the overline style, or a hue-coloured symbol and the text in ink.
Row {
    id: root
    property string text
    property string icon
    property int hue: Theme.Blue
    spacing: 7

    Item {
        visible: root.icon.length > 0
        width: 16
        height: label.height
        SymbolImage {
            anchors.centerIn: parent
            name: root.icon
            pointSize: 13
            color: Env.colors.hueFill(root.hue)
        }
    }
    Text {
        id: label
        text: root.text
        textFormat: Text.PlainText
        font: root.icon.length > 0 ? Theme.uiFont(14, 600) : Theme.overline
        color: root.icon.length > 0 ? Env.colors.ink : Env.colors.muted
    }
}
