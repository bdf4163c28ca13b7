pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Whiteboard

// The five tools in one rounded row; the current tool's button carries the raised highlight, which slides to the
// next tool with the quick spring.
Rectangle {
    id: root
    required property WhiteboardState board
    readonly property var tools: [
        { tool: 0, symbol: "pencil.tip", tip: "Pen · 1\nHold still at the end of a stroke to perfect the shape", label: "Pen" },
        { tool: 1, symbol: "highlighter", tip: "Marker · 2", label: "Marker" },
        { tool: 2, symbol: "eraser", tip: "Eraser · 3\nClick a line to remove it", label: "Eraser" },
        { tool: 3, symbol: "rays", tip: "Laser pointer · 4\nPoint at things; leaves no marks", label: "Laser" },
        { tool: 4, symbol: "cursorarrow", tip: "Select · 5\nMove and resize pictures; Backspace removes one", label: "Select" }
    ]
    width: buttons.implicitWidth + 4
    height: buttons.implicitHeight + 4
    radius: 15
    color: Env.colors.surface2

    Rectangle {
        id: highlight
        width: 34
        height: 24
        radius: 13
        y: 2
        x: 2 + root.board.tool * (34 + 2)
        color: Env.colors.surface
        Behavior on x { SpringAnimation { spring: 9.9; damping: 0.86; epsilon: 0.25 } }
        Rectangle {
            anchors.fill: parent
            anchors.topMargin: 0.5
            anchors.bottomMargin: -0.5
            z: -1
            radius: 13
            color: Env.colors.hairShadow
        }
    }
    Row {
        id: buttons
        x: 2
        y: 2
        spacing: 2
        Repeater {
            model: root.tools
            delegate: Item {
                id: button
                required property var modelData
                readonly property bool current: root.board.tool === modelData.tool
                objectName: "tool-" + modelData.label
                width: 34
                height: 24
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Accessible.selected: current
                SymbolImage {
                    anchors.centerIn: parent
                    name: button.modelData.symbol
                    pointSize: 13
                    color: !button.current ? Env.colors.muted
                         : (button.modelData.tool === 0 || button.modelData.tool === 1)
                           ? root.board.color
                         : button.modelData.tool === 3 ? Env.colors.red : Env.colors.ink
                }
                QuickTip { anchors.fill: parent; text: button.modelData.tip }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.board.tool = button.modelData.tool
                }
            }
        }
    }
}
