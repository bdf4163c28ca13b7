import QtQuick
import Mivo.Ui
import Mivo.Island

// The green Join button of a starting call, counting down to its start; the compact form leaves out the word
// before the start.
Rectangle {
    id: root
    required property IslandState island
    property bool compact: false
    property int tick: 0
    readonly property bool ahead: tick >= 0 && IslandRules.isAhead(island.joinStart)
    implicitWidth: row.implicitWidth + 22
    width: implicitWidth
    height: 26
    radius: 13
    color: Qt.rgba(Theme.dark.green.r, Theme.dark.green.g, Theme.dark.green.b, hoverHandler.hovered ? 1 : 0.88)
    Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    // Counts while it can be seen (the island's window is hidden between calls), and catches up as it comes back.
    Timer { interval: 1000; repeat: true; triggeredOnStart: true; running: root.OnScreen.seen && !Theme.previewMode; onTriggered: root.tick++ }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "video.fill"; color: "white"; pointSize: 10 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: !(root.compact && root.ahead)
            text: "Join"
            textFormat: Text.PlainText
            font: Theme.islandControl
            color: "white"
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: root.ahead
            text: root.tick >= 0 ? IslandRules.countdownTo(root.island.joinStart) : ""
            textFormat: Text.PlainText
            font: Theme.islandControl
            color: "white"
            opacity: 0.85
        }
    }
    HoverHandler { id: hoverHandler }
    TapHandler { onTapped: root.island.joinOffered() }
    QuickTip { anchors.fill: parent; text: "Join " + root.island.joinTitle }
}
