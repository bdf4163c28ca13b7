import QtQuick
import Mivo.Ui
import Mivo.Island

// Folds the island; hovering does not open it again until the pointer has left it.
IslandButton {
    id: root
    required property IslandState island
    width: 26
    height: 26
    rest: Qt.rgba(Theme.island.control.r, Theme.island.control.g, Theme.island.control.b, 0.82)
    hover: Theme.dark.red
    tip: "Close · hover to reopen"
    onActivated: island.close()
    SymbolImage { anchors.centerIn: parent; name: "xmark"; color: Qt.rgba(1, 1, 1, root.hovering ? 1 : 0.9); pointSize: 10 }
}
