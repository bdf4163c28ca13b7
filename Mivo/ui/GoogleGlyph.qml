import QtQuick
import Mivo.Ui

// The Google "G" at `size` points: the bundled picture, or a bold accent "G" when it cannot be read.
Item {
    id: root
    property real size: 16
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Image {
        id: picture
        anchors.fill: parent
        source: "qrc:/qt/qml/Mivo/Ui/google-g.svg"
        sourceSize.width: Math.ceil(root.size * 3)
        sourceSize.height: Math.ceil(root.size * 3)
        smooth: true
        mipmap: true
    }
    Text {
        textFormat: Text.PlainText
        visible: picture.status === Image.Error
        anchors.centerIn: parent
        text: "G"
        font: Theme.uiFont(root.size * 0.85, 700)
        color: Env.colors.accent
    }
}
