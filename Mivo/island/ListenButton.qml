import QtQuick
import Mivo.Ui

// The notes pane's "Transcribe" (white, black on hover) or "Stop" (red on a red wash) capsule.
Rectangle {
    id: root
    property bool stop: false
    readonly property bool hovering: hover.hovered
    signal activated()
    width: row.width + 22
    height: 26
    radius: 13
    color: stop ? Qt.rgba(Theme.dark.red.r, Theme.dark.red.g, Theme.dark.red.b, hovering ? 0.28 : 0.16)
                : hovering ? Theme.island.ink : Theme.island.surface2
    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    anchors.verticalCenter: parent ? parent.verticalCenter : undefined
    readonly property color ink: stop ? Theme.dark.red : hovering ? "black" : Theme.island.ink
    Accessible.role: Accessible.Button
    Accessible.name: stop ? "Stop" : "Transcribe"
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: root.stop ? "stop.fill" : "waveform.and.mic"; color: root.ink; pointSize: 10 }
        Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: root.stop ? "Stop" : "Transcribe"; font: Theme.islandControl; color: root.ink }
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.activated() }
}
