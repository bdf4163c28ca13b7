import QtQuick
import Mivo.Ui
import Mivo.Island

// Under the rolling script: the pace switch while the pointer is over the island, else "End of script" once
// the roll has reached the end, else nothing. Resting on the switch holds the roll.
Item {
    id: root
    required property IslandState island
    readonly property bool switchShown: island.paceBar === "switch"
    readonly property bool endShown: island.paceBar === "end"
    implicitHeight: 28
    height: implicitHeight

    Rectangle {
        id: bar
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: pace.width + 4
        height: pace.height + 4
        radius: height / 2
        color: Qt.rgba(Theme.island.surface2.r, Theme.island.surface2.g, Theme.island.surface2.b, 0.96)
        border.color: Theme.island.line
        border.width: 1
        visible: opacity > 0
        opacity: root.switchShown ? 1 : 0
        scale: root.switchShown ? 1 : 0.96
        transformOrigin: Item.Bottom
        transform: Translate { y: root.switchShown ? 0 : 6; Behavior on y { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } } }
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        PaceSwitch { id: pace; x: 2; y: 2; island: root.island }
        HoverHandler { enabled: root.switchShown; onHoveredChanged: root.island.hoverBar(hovered) }
        onVisibleChanged: if (!visible && root.island) root.island.hoverBar(false)
    }

    Rectangle {
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        width: endRow.width + 20
        height: 24
        radius: 12
        color: Qt.rgba(Theme.island.surface2.r, Theme.island.surface2.g, Theme.island.surface2.b, 0.96)
        border.color: Theme.island.line
        border.width: 1
        visible: opacity > 0
        opacity: root.endShown ? 1 : 0
        transform: Translate { y: root.endShown ? 0 : 6; Behavior on y { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } } }
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Row {
            id: endRow
            anchors.centerIn: parent
            spacing: 5
            SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: "checkmark"; color: Theme.island.muted; pointSize: 8.5 }
            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: "End of script"; font: Theme.islandMeta; color: Theme.island.muted }
        }
    }
    Component.onDestruction: if (root.island) root.island.hoverBar(false)
}
