import QtQuick
import Mivo.Window
import Mivo.Onboarding

// A first-run card over the main window's content.
Item {
    id: root
    required property WindowModel windowModel
    required property ToastState toast
    required property FirstRun run
    Shell {
        anchors.fill: parent
        model: root.windowModel
        toast: root.toast
    }
    FirstRunLayer {
        anchors.fill: parent
        run: root.run
    }
}
