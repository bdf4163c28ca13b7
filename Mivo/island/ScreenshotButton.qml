import QtQuick
import Mivo.Ui
import Mivo.Island

// Files a still of the screen under the meeting in front.
IslandButton {
    id: root
    required property IslandState island
    width: 34
    height: 26
    tip: "Screenshot to this meeting"
    shortcut: island.screenshotShortcut
    onActivated: island.screenshotPressed()
    SymbolImage { anchors.centerIn: parent; name: "camera.viewfinder"; color: Theme.island.ink; pointSize: 11.5 }
}
