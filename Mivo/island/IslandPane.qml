import QtQuick
import Mivo.Island

// The pane of the expanded island, chosen by its panel: the teleprompter script, the live transcript and quick
// notes, or the meeting's files, each given the armed meeting and at most `island.paneCeiling` tall. The three
// panes are slots that the island's later panes fill; until then each is an empty band.
Item {
    id: root
    required property IslandState island
    implicitHeight: loader.implicitHeight
    height: implicitHeight

    Component { id: scriptPane; Item { implicitHeight: 0 } }
    Component { id: notesPane; Item { implicitHeight: 0 } }
    Component { id: filesPane; Item { implicitHeight: 0 } }

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.island.panelName === "script" ? scriptPane
                       : root.island.panelName === "notes" ? notesPane : filesPane
    }
}
