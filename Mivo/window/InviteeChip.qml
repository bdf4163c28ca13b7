import QtQuick
import Mivo.Ui

// One invitee: avatar, the person's name (or the address) and a remove button; an address that does not look
// like one is marked red and stays in the list until removed.
Rectangle {
    id: root
    // Filled from the invitee rows' roles.
    required property string email
    required property string name
    required property bool valid
    required property string tip
    signal remove()
    implicitWidth: row.implicitWidth + 4 + 2
    implicitHeight: row.implicitHeight + 6
    radius: height / 2
    color: valid ? Env.colors.surface2 : Env.colors.redTint
    border.width: 1
    border.color: valid ? Env.colors.line : Qt.rgba(Env.colors.red.r, Env.colors.red.g, Env.colors.red.b, 0.4)

    QuickTip { anchors.fill: parent; text: root.tip }
    Row {
        id: row
        x: 4
        y: 3
        spacing: 5
        PersonAvatar {
            anchors.verticalCenter: parent.verticalCenter
            email: root.email
            size: 16
        }
        Text {
            objectName: "chipName"
            anchors.verticalCenter: parent.verticalCenter
            text: root.name
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.uiFont(12, 500)
            color: root.valid ? Env.colors.ink : Env.colors.red
        }
        Item {
            objectName: "chipRemove"
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
            SymbolImage {
                anchors.centerIn: parent
                name: "xmark"
                pointSize: 8
                color: removeArea.containsMouse ? Env.colors.ink : Env.colors.muted2
            }
            MouseArea {
                id: removeArea
                anchors.fill: parent
                hoverEnabled: true
                onClicked: root.remove()
            }
        }
    }
}
