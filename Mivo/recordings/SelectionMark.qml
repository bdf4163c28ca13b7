import QtQuick
import Mivo.Ui

// The round check mark of a row in select mode: filled in the accent colour when selected; dimmed, with the
// tip "Stop the recording first", when the row cannot be selected.
Item {
    id: root
    property bool selected: false
    property bool selectable: true
    width: 20
    height: 20
    opacity: root.selectable ? 1 : 0.35
    SymbolImage {
        anchors.centerIn: parent
        name: root.selected ? "checkmark.circle.fill" : "circle"
        pointSize: 17
        color: root.selected ? Env.colors.accent : Env.colors.muted2
    }
    QuickTip { anchors.fill: parent; text: root.selectable ? "" : "Stop the recording first" }
}
