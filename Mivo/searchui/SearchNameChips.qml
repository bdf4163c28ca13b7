import QtQuick
import Mivo.Ui

// The names a hit carries when its meeting has no stored people: one chip with the text as it is.
Rectangle {
    id: root
    property string names
    property real maximumWidth: 320
    height: 26
    width: Math.min(row.implicitWidth + 20, maximumWidth)
    radius: 13
    color: Env.colors.accentTint
    Row {
        id: row
        x: 10
        width: root.width - 20
        height: parent.height
        spacing: 6
        SymbolImage { name: "person.fill"; color: Env.colors.accentInk; pointSize: 10; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, row.width - 16)
            text: root.names
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily; font.pixelSize: 12; font.weight: Font.Medium
            color: Env.colors.accentInk
        }
    }
}
