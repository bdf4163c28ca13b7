import QtQuick
import Mivo.Ui
import Mivo.Island

// The teleprompter's play button: play while stopped or paused, pause while rolling, and "Start again" at the
// end; its tip names the play shortcut except at the end.
Rectangle {
    id: root
    required property IslandState island
    readonly property bool atEnd: island.playLook === "end"
    readonly property bool running: island.playLook === "running"
    readonly property bool hovering: hover.hovered
    width: 34
    height: 26
    radius: height / 2
    color: running ? Qt.rgba(Theme.island.link.r, Theme.island.link.g, Theme.island.link.b, 0.16)
                   : hovering ? Theme.island.control : Theme.island.surface2
    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    Accessible.role: Accessible.Button
    Accessible.name: atEnd ? "Restart script" : running ? "Pause scrolling" : "Scroll script"
    Accessible.onPressAction: island.playPressed()

    SymbolImage {
        anchors.centerIn: parent
        name: root.atEnd ? "arrow.counterclockwise" : root.running ? "pause.fill" : "play.fill"
        color: root.running ? Theme.island.link : Theme.island.ink
        pointSize: 10.5
    }
    HoverHandler { id: hover }
    PressScale { onTapped: root.island.playPressed() }
    QuickTip {
        anchors.fill: parent
        text: root.atEnd ? "Start again" : root.running ? "Pause" : "Scroll the script"
        shortcut: root.atEnd ? "" : root.island.playShortcut
    }
}
