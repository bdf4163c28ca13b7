import QtQuick
import QtQuick.Window
import Mivo.Ui

// A window the coordinator places before its subsystem fills it in: it has the final frame and window kind,
// and shows only its name (and, for the notch flight, where the picture stands).
Window {
    id: root
    property string label: ""
    property rect picture: Qt.rect(0, 0, 0, 0)
    property bool clear: false
    color: clear ? "transparent" : (Theme.applicationDark ? Theme.dark.surface : Theme.light.surface)

    Rectangle {
        visible: root.picture.width > 0 && root.picture.height > 0
        x: root.picture.x
        y: root.picture.y
        width: root.picture.width
        height: root.picture.height
        radius: 6
        color: Env.colors.muted2
    }

    Text {
        anchors.centerIn: parent
        visible: !root.clear
        text: root.label
        textFormat: Text.PlainText
        color: Env.colors.ink
        font.pixelSize: 13
    }
}
