import QtQuick
import Mivo.Ui

// The brand mark at the values that change its drawing: notch 0 and 0.5, eyes 0, 0.5 and 1.3, look (1, 0) and
// (3, 0), listening, and the 60-point onboarding mark.
Rectangle {
    id: page
    color: "white"
    implicitWidth: grid.implicitWidth + 40
    implicitHeight: grid.implicitHeight + 40
    readonly property var marks: [
        { label: "notch 1", notch: 1, eyes: 1, x: 0, y: 0 },
        { label: "notch 0", notch: 0, eyes: 1, x: 0, y: 0 },
        { label: "notch 0.5", notch: 0.5, eyes: 1, x: 0, y: 0 },
        { label: "eyes 0", notch: 1, eyes: 0, x: 0, y: 0 },
        { label: "eyes 0.5", notch: 1, eyes: 0.5, x: 0, y: 0 },
        { label: "eyes 1.3", notch: 1, eyes: 1.3, x: 0, y: 0 },
        { label: "look (1, 0)", notch: 1, eyes: 1, x: 1, y: 0 },
        { label: "look (3, 0)", notch: 1, eyes: 1, x: 3, y: 0 },
        { label: "look (0, 1), listening", notch: 1, eyes: 1, x: 0, y: 1, listening: true }
    ]
    Grid {
        id: grid
        x: 20
        y: 20
        columns: 5
        spacing: 20
        Repeater {
            model: page.marks
            delegate: Column {
                id: cell
                required property var modelData
                spacing: 6
                MivoMark {
                    width: 160
                    height: 160
                    notch: cell.modelData.notch
                    eyes: cell.modelData.eyes
                    look: Qt.point(cell.modelData.x, cell.modelData.y)
                    listening: cell.modelData.listening === true
                    alive: true
                }
                Text {
                    text: cell.modelData.label
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: "#6B6B72"
                }
            }
        }
        Column {
            spacing: 6
            MivoMark { width: 60; height: 60; notch: 1; eyes: 1 }
            Text { text: "size 60, still"; textFormat: Text.PlainText; font: Theme.caption; color: "#6B6B72" }
        }
    }
}
