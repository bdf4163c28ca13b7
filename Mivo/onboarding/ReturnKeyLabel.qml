import QtQuick
import Mivo.Ui

// The label of a button that Return presses: its title and the return-key symbol (hidden from assistive tools).
Row {
    id: root
    property string title
    property color color: Env.colors.inkOnAccent
    spacing: 6
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: root.title
        textFormat: Text.PlainText
        font: Theme.uiFont(13.5, 600)
        color: root.color
    }
    SymbolImage {
        anchors.verticalCenter: parent.verticalCenter
        name: "return"
        pointSize: 10
        color: root.color
        opacity: 0.72
        Accessible.ignored: true
    }
}
