import QtQuick
import Mivo.Ui
import Mivo.Window

// One arrow of a stepper: a press steps at once and keeps stepping while held (StepRepeat); release anywhere
// ends it.
Item {
    id: root
    property string symbol
    signal action()
    readonly property bool pressed: repeat.pressed
    readonly property bool hovering: area.containsMouse
    width: 20
    height: 14

    StepRepeat {
        id: repeat
        onStep: root.action()
    }
    Rectangle {
        anchors.fill: parent
        radius: 4
        color: root.pressed ? Env.colors.accentTint : root.hovering ? Env.colors.surface : "transparent"
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        pointSize: 8
        color: root.pressed ? Env.colors.accentInk : Env.colors.muted
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onPressed: repeat.press()
        onReleased: repeat.release()
        onCanceled: repeat.release()
    }
}
