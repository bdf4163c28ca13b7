import QtQuick
import Mivo.Ui

// The account step's offer to add the desktop's own calendars beside Google's.
Rectangle {
    id: root
    required property bool granted
    signal add()
    width: 520
    height: 30 + 20
    radius: 14
    color: Env.colors.surface
    border.width: 1
    border.color: Env.colors.ring
    Row {
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        IconBadge { anchors.verticalCenter: parent.verticalCenter; symbol: "calendar"; hue: Theme.Red; size: 30 }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            Text {
                textFormat: Text.PlainText
                text: root.granted ? DesktopText.otherCalendarsAdded : DesktopText.otherCalendarsOffer
                font: Theme.uiFont(13, 600)
                color: Env.colors.ink
            }
            Text {
                textFormat: Text.PlainText
                width: 520 - 24 - 42 - 90
                text: DesktopText.otherCalendarsLine
                elide: Text.ElideRight
                font: Theme.uiFont(11.5, 400)
                color: Env.colors.muted
            }
        }
    }
    SecondaryButton {
        visible: !root.granted
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        text: "Add"
        onClicked: root.add()
    }
    SymbolImage {
        visible: root.granted
        anchors.right: parent.right
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        name: "checkmark.circle.fill"
        pointSize: 16
        color: Env.colors.green
    }
}
