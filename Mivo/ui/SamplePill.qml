import QtQuick
import Mivo.Ui

// The fixed "Sample" label on an accent-tinted capsule; always its full size.
Rectangle {
    implicitWidth: label.implicitWidth + 12
    implicitHeight: 18
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: Env.colors.accentTint
    Accessible.name: qsTr("Sample meeting")
    Text {
        id: label
        anchors.centerIn: parent
        text: qsTr("Sample")
        textFormat: Text.PlainText
        font: Theme.captionStrong
        color: Env.colors.accentInk
    }
}
