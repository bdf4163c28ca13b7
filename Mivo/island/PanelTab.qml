import QtQuick
import Mivo.Ui
import Mivo.Island

// One tab of the expanded island's header: its panel's symbol, in the link colour on a light wash of it while
// selected.
IslandButton {
    id: root
    required property IslandState island
    property string symbol
    property string panel
    property string help
    readonly property bool selected: island.panelName === panel
    width: 34
    height: 26
    rest: selected ? Qt.rgba(Theme.island.link.r, Theme.island.link.g, Theme.island.link.b, 0.16) : Theme.island.surface2
    hover: selected ? rest : Theme.island.control
    tip: help
    onActivated: island.showPanelNamed(panel)
    // Where the setup tour points at this tab.
    Item { anchors.fill: parent; objectName: "tour:notchTab." + root.panel }
    SymbolImage {
        anchors.centerIn: parent
        name: root.symbol
        color: root.selected ? Theme.island.link : Theme.island.ink
        pointSize: 11.5
    }
}
