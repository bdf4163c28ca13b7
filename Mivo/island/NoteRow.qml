import QtQuick
import QtQuick.Controls.Basic
import Mivo.Ui

// One line of the notes pane: the speaker (the user's side in the link colour), the text with its marks (dimmed
// while still being heard) and its time; its menu adds the line to the teleprompter or the meeting's notes.
Item {
    id: root
    required property var line
    property bool menuShown: true
    // The speaker's column: the pane gives every row the same, wide enough for its longest name.
    property real whoWidth: 34
    readonly property int scrollId: line.scrollId
    signal toTeleprompter()
    signal toNotes()
    implicitHeight: text.implicitHeight
    height: implicitHeight

    Text {
        id: who
        width: root.whoWidth
        horizontalAlignment: Text.AlignRight
        text: root.line.speaker
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: Theme.islandMeta
        color: root.line.mine ? Theme.island.link : Theme.island.muted
        anchors.baseline: text.baseline
    }
    Text {
        id: text
        x: root.whoWidth + 10
        width: root.width - x - 10 - time.width
        text: root.line.text
        textFormat: Text.StyledText
        wrapMode: Text.Wrap
        lineHeight: 1.1
        font: Theme.islandBody
        color: Theme.island.ink
        opacity: root.line.final ? 1 : 0.68
    }
    Text {
        id: time
        textFormat: Text.PlainText
        anchors.right: parent.right
        anchors.baseline: text.baseline
        text: root.line.clock
        font: Theme.islandMeta
        color: Theme.island.muted2
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: root.menuShown
        onTapped: menu.popup()
    }
    Menu {
        id: menu
        MenuItem { text: "Add to Teleprompter"; onTriggered: root.toTeleprompter() }
        MenuItem { text: "Add to Notes"; onTriggered: root.toNotes() }
    }
}
