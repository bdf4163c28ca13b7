import QtQuick
import QtQuick.Window
import Mivo.Ui

// The setup tour's document window: the sample proposal's first page on a grey desk, at `content` (the page's
// rectangle in the window).
Window {
    id: root
    property url page
    property rect content: Qt.rect(0, 0, 0, 0)
    color: "#e6e6e8"
    Rectangle {
        x: root.content.x
        y: root.content.y
        width: root.content.width
        height: root.content.height
        color: "white"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
        Image {
            anchors.fill: parent
            source: root.page
            fillMode: Image.Stretch
            smooth: true
        }
    }
}
