import QtQuick
import QtQuick.Window
import Mivo.Core
import Mivo.Ui

// The main window. Its sections and pages are filled in by the window subsystem. `commands`, the menu's
// commands, is set by the application delegate as the window is made. Its colours come from the theme, so it
// follows the resolved appearance (the user's setting or the desktop) as it changes.
Window {
    id: root
    property AppMenu commands: null
    title: "Mivo"
    width: 1060
    height: 720
    minimumWidth: 820
    minimumHeight: 560
    visible: true
    color: Theme.applicationDark ? Theme.dark.bg : Theme.light.bg

    AppMenuBar {
        id: menuBar
        commands: root.commands
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
    }

    Text {
        anchors.centerIn: parent
        text: "Mivo"
        textFormat: Text.PlainText
        font.pixelSize: 28
        color: Env.colors.ink
    }
}
