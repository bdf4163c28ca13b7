pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The all-set card's drawing, designed at 600 × 340 and fitted into its frame: the mark fades in with a ripple,
// then three ticked chips confirm what is set up.
Fitted {
    id: root
    readonly property int beat: player.beat
    readonly property var chips: ["Prepared", "In the notch", "Recapped"]
    design: Qt.size(600, 340)

    BeatPlayer { id: player; times: [0.15, 0.7, 1.05, 1.25, 1.45] }

    Column {
        anchors.centerIn: parent
        spacing: 34
        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 124
            height: 124
            Rectangle {
                anchors.fill: parent
                radius: 40
                color: "transparent"
                border.width: 1.5
                border.color: Env.colors.accent
                opacity: root.beat === 1 ? 0.5 : 0
                scale: root.beat >= 2 ? 1.35 : 1
                Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: 1100; easing.type: Easing.OutCubic } }
                Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: 1100; easing.type: Easing.OutCubic } }
            }
            MivoMark {
                anchors.centerIn: parent
                width: 120
                height: 120
                notch: root.beat >= 1 ? 1 : 0
                eyes: root.beat >= 1 ? 1 : 0
                look: root.beat >= 3 ? Qt.point(0, 0) : Qt.point(0.4, -0.3)
                listening: root.beat >= 3
                alive: true
                scale: root.beat >= 1 ? 1 : 0.82
                opacity: root.beat >= 1 ? 1 : 0
                Behavior on scale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
                Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
            }
        }
        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12
            Repeater {
                model: root.chips
                Rise {
                    id: chip
                    required property string modelData
                    required property int index
                    width: chipBody.width
                    height: 36
                    shown: root.beat >= index + 3
                    by: 14
                    from: 0.92
                    Rectangle {
                        id: chipBody
                        width: chipRow.implicitWidth + 26
                        height: 36
                        radius: 18
                        color: Env.colors.surface
                        border.width: 1
                        border.color: Env.colors.ring
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 7
                            SymbolImage {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "checkmark.circle.fill"
                                pointSize: 13
                                color: Env.colors.green
                                scale: root.beat >= chip.index + 3 ? 1 : 0.3
                            }
                            Text { textFormat: Text.PlainText; anchors.verticalCenter: parent.verticalCenter; text: chip.modelData; font: Theme.uiFont(13, 500); color: Env.colors.ink }
                        }
                    }
                }
            }
        }
    }
}
