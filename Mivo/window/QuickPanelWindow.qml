import QtQuick
import QtQuick.Window
import Mivo.Window

// The frameless window of the quick panel. It takes the keyboard while open (Escape closes it) and closes when
// it loses the focus to another window. The window stays transparent, so its round corners show what lies
// beneath once a compositor runs; while none does the panel fills its whole rectangle.
Window {
    id: root
    required property WindowModel model
    required property MenuBarController controller
    property string appearance: "light"
    flags: Qt.Tool | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"
    width: 360
    height: 520
    onActiveChanged: if (!active && visible && controller) controller.close()

    MenuBarQuick {
        anchors.fill: parent
        model: root.model
        controller: root.controller
        square: !root.controller.compositing
        focus: true
    }
}
