import QtQuick
import Mivo.Ui

// A call platform's name with its coloured symbol on a surface capsule with a ring.
Item {
    id: root
    property string name
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 22

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Env.colors.surface
        border.width: 1
        border.color: Env.colors.ring
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: Theme.platformSymbol(root.name)
            pointSize: 10
            color: Env.colors.platformColor(root.name)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: Env.colors.ink
        }
    }
}
