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

    // The panel's pane, read from its file; a new one each time the panel changes.
    Loader {
        id: loader
        width: root.width
        readonly property string file: root.island.panelName === "script" ? "qrc:/qt/qml/Mivo/Island/ScriptPane.qml"
                                     : root.island.panelName === "notes" ? "qrc:/qt/qml/Mivo/Island/NotesPane.qml"
                                     : "qrc:/qt/qml/Mivo/Island/FilePane.qml"
        function show() {
            if (String(source) !== loader.file)
                setSource(loader.file, {island: Qt.binding(() => root.island)})
        }
        onFileChanged: show()
        Component.onCompleted: show()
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
