import QtQuick
import Mivo.Ui

// Initials in white on a disc whose colour comes from the seed (the person's e-mail), so one person has one
// colour everywhere.
Rectangle {
    id: root
    property string seed
    property string label
    property real size: 28
    readonly property string initials: Theme.initials(seed, label)
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: Theme.avatarColor(seed)
    Text {
        anchors.centerIn: parent
        text: root.initials
        textFormat: Text.PlainText
        font: Theme.uiFont(Theme.initialsSize(root.initials, root.size), 600)
        color: "white"
    }
}
