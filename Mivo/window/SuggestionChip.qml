import QtQuick
import Mivo.Ui

// A suggested person: a plus and the name on a capsule; a click adds the person's address.
Rectangle {
    id: root
    // Filled from the suggestion rows' roles.
    required property string email
    required property string name
    signal add()
    implicitWidth: row.implicitWidth + 16
    implicitHeight: row.implicitHeight + 8
    radius: height / 2
    color: area.containsMouse ? Env.colors.accentTint : Env.colors.surface
    border.width: 1
    border.color: Env.colors.line
    Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }

    Row {
        id: row
        x: 8
        y: 4
        spacing: 5
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "plus"
            pointSize: 8
            color: Env.colors.accentInk
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            maximumLineCount: 1
            font: Theme.uiFont(12, 500)
            color: Env.colors.ink
        }
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.add()
    }
    QuickTip { anchors.fill: parent; text: root.email }
}
