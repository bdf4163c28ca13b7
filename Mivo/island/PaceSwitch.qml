pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Island

// The scrolling speed: Slow, Normal and Fast, the chosen one drawn black on a white capsule that slides between
// the options.
Rectangle {
    id: root
    required property IslandState island
    readonly property var paces: [["slow", "Slow"], ["normal", "Normal"], ["fast", "Fast"]]
    width: row.width + 4
    height: row.height + 4
    radius: height / 2
    color: Qt.rgba(0, 0, 0, 0.35)
    Accessible.role: Accessible.Grouping
    Accessible.name: "Scrolling speed"

    // The chosen pace's capsule.
    Rectangle {
        id: capsule
        readonly property Item under: options.count > 0 ? options.itemAt(Math.max(0, root.paces.findIndex(p => p[0] === root.island.prompterPace))) : null
        x: 2 + (under ? under.x : 0)
        y: 2
        width: under ? under.width : 0
        height: 20
        radius: 10
        color: Theme.island.ink
        Behavior on x { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on width { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    }
    Row {
        id: row
        x: 2
        y: 2
        spacing: 2
        Repeater {
            id: options
            model: root.paces
            delegate: Item {
                id: option
                required property var modelData
                readonly property bool selected: root.island.prompterPace === modelData[0]
                width: label.implicitWidth + 16
                height: 20
                Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData[1]
                Accessible.checked: selected
                Text {
                    id: label
                    textFormat: Text.PlainText
                    anchors.centerIn: parent
                    text: option.modelData[1]
                    font: Theme.uiFont(10.5, option.selected ? 600 : 500)
                    color: option.selected ? "black" : Theme.island.ink
                }
                PressScale { onTapped: root.island.choosePace(option.modelData[0]) }
            }
        }
    }
}
