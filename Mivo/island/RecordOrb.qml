import QtQuick
import Mivo.Ui
import Mivo.Island

// Starts and stops the take: a ring with a dot when ready, a white square on red while recording or paused, a
// spinner (and no presses) while the capture is busy.
IslandButton {
    id: root
    required property IslandState island
    readonly property string look: island.recordLook
    width: 34
    height: 26
    enabled: look !== "busy"
    rest: look === "recording" ? Theme.dark.red : Qt.rgba(Theme.island.control.r, Theme.island.control.g, Theme.island.control.b, 0.82)
    hover: look === "recording" ? Theme.dark.redHover : Theme.island.control
    tip: island.recordTip
    shortcut: island.recordShortcut
    onActivated: island.recordPressed()
    Item {
        anchors.centerIn: parent
        width: 15
        height: 15
        visible: root.look === "ready"
        Rectangle { anchors.fill: parent; radius: width / 2; color: "transparent"; border.color: "white"; border.width: 1.75 }
        Rectangle { anchors.centerIn: parent; width: 7; height: 7; radius: 3.5; color: "white" }
    }
    Rectangle {
        anchors.centerIn: parent
        visible: root.look === "recording"
        width: 8
        height: 8
        radius: 2
        color: "white"
    }
    Spinner { anchors.centerIn: parent; visible: root.look === "busy"; size: 12; color: Theme.island.ink }
}
