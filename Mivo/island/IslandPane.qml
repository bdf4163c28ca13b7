import QtQuick
import Mivo.Island

// The pane of the expanded island, chosen by its panel: the teleprompter script (with the pace bar at its bottom
// centre while the meeting has a script), the live transcript and quick notes, or the meeting's files, each given
// the armed meeting and at most `island.paneCeiling` tall.
Item {
    id: root
    required property IslandState island
    implicitHeight: loader.implicitHeight
    height: implicitHeight

    Component { id: scriptPane; ScriptPane { island: root.island } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    Component { id: notesPane; NotesPane { island: root.island } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified
    Component { id: filesPane; FilePane { island: root.island } } /* made by a Loader, which takes no bound component in Qt 6.4 */ // qmllint disable unqualified

    Loader {
        id: loader
        width: root.width
        sourceComponent: root.island.panelName === "script" ? scriptPane
                       : root.island.panelName === "notes" ? notesPane : filesPane
    }

    PrompterPaceBar {
        visible: root.island.panelName === "script" && root.island.hasScript
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 6
        width: root.width
        island: root.island
    }
}
