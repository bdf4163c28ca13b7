pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The welcome page's drawing: the mark wakes up, then a line runs through three chips that say what Mivo does
// before, during and after a meeting. Every element is drawn from `beat` alone.
Column {
    id: root
    property bool active: true
    readonly property int beat: player.beat
    readonly property var chips: [
        { symbol: "calendar.badge.clock", title: "Before", detail: "Prepare", hue: Theme.Orange },
        { symbol: "rectangle.topthird.inset.filled", title: "During", detail: "Stay on track", hue: Theme.Violet },
        { symbol: "sparkles", title: "After", detail: "Recap", hue: Theme.Teal }
    ]
    width: parent ? parent.width : 536
    spacing: 44

    BeatPlayer { id: player; times: [0.12, 0.55, 0.95, 1.35, 1.55, 1.75, 1.95, 3.0]; active: root.active }

    MivoMark {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 112
        height: 112
        notch: root.beat >= 2 ? 1 : 0
        eyes: root.beat >= 3 ? 1 : 0
        alive: root.beat >= 3
        listening: false
        look: root.beat >= 5 && root.beat <= 7 ? Qt.point((root.beat - 6) * 0.85, 0.55) : Qt.point(0, 0)
        scale: root.beat >= 1 ? 1 : 0.82
        opacity: root.beat >= 1 ? 1 : 0
        Behavior on notch { enabled: !Theme.previewMode; NumberAnimation { duration: 500; easing: Theme.springEasing } }
        Behavior on eyes { enabled: !Theme.previewMode; NumberAnimation { duration: 360; easing: Theme.springEasing } }
        Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
        Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
    }

    Item {
        anchors.horizontalCenter: parent.horizontalCenter
        width: 510
        height: chipRow.height
        Rectangle {
            x: 85
            y: 23
            width: 340
            height: 2
            radius: 1
            color: Env.colors.line
        }
        Rectangle {
            x: 85
            y: 23
            width: 340
            height: 2
            radius: 1
            color: Env.colors.ink
            opacity: 0.75
            transform: Scale { xScale: root.beat >= 4 ? 1 : 0; Behavior on xScale { enabled: !Theme.previewMode; NumberAnimation { duration: 900; easing.type: Easing.InOutQuad } } }
        }
        Row {
            id: chipRow
            Repeater {
                model: root.chips
                Rise {
                    id: chip
                    required property var modelData
                    required property int index
                    width: 170
                    height: 48 + 10 + 40
                    shown: root.beat >= index + 5
                    by: 16
                    from: 0.9
                    Column {
                        width: 170
                        spacing: 10
                        Item {
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: 48
                            height: 48
                            Rectangle { anchors.centerIn: parent; width: 58; height: 58; radius: 29; color: Env.colors.card }
                            Rectangle {
                                anchors.fill: parent
                                radius: 24
                                color: Env.colors.surface
                                border.width: 1
                                border.color: Env.colors.lineStrong
                            }
                            SymbolImage {
                                anchors.centerIn: parent
                                name: chip.modelData.symbol
                                pointSize: 17
                                color: Env.colors.hueFill(chip.modelData.hue)
                            }
                        }
                        Column {
                            anchors.horizontalCenter: parent.horizontalCenter
                            spacing: 2
                            Text {
                                textFormat: Text.PlainText
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: chip.modelData.title
                                font: Theme.uiFont(14, 600)
                                color: Env.colors.ink
                            }
                            Text {
                                textFormat: Text.PlainText
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: chip.modelData.detail
                                font: Theme.uiFont(12.5, 400)
                                color: Env.colors.muted
                            }
                        }
                    }
                }
            }
        }
    }
}
