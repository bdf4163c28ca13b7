import QtQuick
import Mivo.Ui

// One meeting of a person: its title over its date and scheduled length, a recorded mark and a chevron.
Item {
    id: root
    property string title
    property string details
    property bool recorded: false
    signal clicked()
    implicitHeight: texts.implicitHeight + 18
    Accessible.role: Accessible.Button
    Accessible.name: title

    Rectangle { anchors.fill: parent; radius: 10; color: Env.colors.card; visible: area.containsMouse }
    Column {
        id: texts
        x: 10
        width: root.width - 20 - 40
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily; font.pixelSize: 13; font.weight: Font.Medium
            color: Env.colors.ink
        }
        Text {
            width: parent.width
            text: root.details
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.family: Theme.fontFamily; font.pixelSize: 12
            color: Env.colors.muted
        }
    }
    Row {
        anchors.right: parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        SymbolImage {
            visible: root.recorded
            name: "record.circle"
            color: Env.colors.muted2
            pointSize: 11
            anchors.verticalCenter: parent.verticalCenter
            QuickTip { anchors.fill: parent; text: "Recorded" }
        }
        SymbolImage {
            name: "chevron.right"
            color: area.containsMouse ? Env.colors.muted : Env.colors.muted2
            pointSize: 10
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    MouseArea { id: area; anchors.fill: parent; hoverEnabled: true; onClicked: root.clicked() }
}
