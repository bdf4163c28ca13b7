pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Onboarding

// The account page's drawing: Mivo's mark joined to a Google card by a link that turns solid green once the
// account is connected, over three rows that say what the connection brings.
Column {
    id: root
    required property bool connected
    property bool active: true
    readonly property int beat: player.beat
    width: parent ? parent.width : 536
    spacing: 26

    BeatPlayer { id: player; times: [0.2, 0.45, 0.55, 0.65]; active: root.active }

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        MivoMark {
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 60
            notch: 1
            eyes: 1
            look: Qt.point(0, 0)
        }
        Item {
            id: link
            anchors.verticalCenter: parent.verticalCenter
            width: 140
            height: 26
            opacity: root.beat >= 1 ? 1 : 0
            transform: Scale { origin.x: 70; xScale: root.beat >= 1 ? 1 : 0.6; Behavior on xScale { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } } }
            Behavior on opacity { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
            Rectangle {
                x: 10
                width: 120
                height: 2.5
                radius: 1.25
                anchors.verticalCenter: parent.verticalCenter
                color: root.connected ? Env.colors.green : "transparent"
                Behavior on color { enabled: !Theme.previewMode; ColorAnimation { duration: Theme.springMs } }
            }
            Row {
                visible: !root.connected
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 5
                Repeater {
                    model: 15
                    Rectangle { width: 3; height: 2; radius: 1; color: Env.colors.muted2 }
                }
            }
            Rectangle {
                anchors.centerIn: parent
                width: 26
                height: 26
                radius: 13
                color: root.connected ? Env.colors.green : Env.colors.surface
                border.width: root.connected ? 0 : 1
                border.color: Env.colors.ring
                SymbolImage {
                    anchors.centerIn: parent
                    name: root.connected ? "checkmark" : "link"
                    pointSize: 11
                    color: root.connected ? "white" : Env.colors.muted
                }
            }
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 60
            height: 60
            radius: 16
            color: "white"
            border.width: 1
            border.color: Env.colors.ring
            GoogleGlyph { anchors.centerIn: parent; size: 28 }
        }
    }

    Column {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 8
        Repeater {
            model: [
                { key: "Alt+C", symbol: "", text: "A Meet link, pasted where you type" },
                { key: "Alt+S", symbol: "", text: "A free time, and an invite with a link" },
                { key: "", symbol: "calendar", text: "Your meetings and who's in them" }
            ]
            Rise {
                id: benefit
                required property var modelData
                required property int index
                width: 330
                height: 40
                shown: root.beat >= index + 2
                by: 8
                from: 0.98
                Rectangle {
                    width: 330
                    height: 40
                    radius: 11
                    color: Env.colors.surface
                    border.width: 1
                    border.color: Env.colors.ring
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        x: 8
                        spacing: 12
                        Rectangle {
                            width: Math.max(34, keyText.implicitWidth + 10)
                            height: 24
                            radius: 6
                            color: Env.colors.surface2
                            Text {
                                id: keyText
                                textFormat: Text.PlainText
                                anchors.centerIn: parent
                                visible: benefit.modelData.key.length > 0
                                text: benefit.modelData.key
                                font: Theme.uiFont(11.5, 600)
                                color: Env.colors.ink
                            }
                            SymbolImage {
                                anchors.centerIn: parent
                                visible: benefit.modelData.key.length === 0 && benefit.modelData.symbol.length > 0
                                name: benefit.modelData.symbol
                                pointSize: 12
                                color: Env.colors.accent
                            }
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: benefit.modelData.text
                            font: Theme.uiFont(13, 400)
                            color: Env.colors.ink
                        }
                    }
                }
            }
        }
    }
}
