import QtQuick
import Mivo.Ui

// One detail of the meeting's details row: a small symbol and its text.
Row {
    id: root
    property string symbol
    property string text
    spacing: 6
    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: root.symbol
        pointSize: 11
        color: Env.colors.muted2
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.text
        textFormat: Text.PlainText
        font: Theme.uiFont(13, 400)
        color: Env.colors.muted
    }
}
