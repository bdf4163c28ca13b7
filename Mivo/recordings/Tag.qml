import QtQuick
import Mivo.Ui

// A small grey capsule label ("No video").
Rectangle {
    id: root
    property string text
    width: label.implicitWidth + 12
    height: 18
    radius: 9
    color: Env.colors.surface2
    Text {
        id: label
        anchors.centerIn: parent
        text: root.text
        textFormat: Text.PlainText
        font: Theme.captionStrong
        color: Env.colors.muted
    }
}
