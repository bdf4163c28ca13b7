pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// The access step's drawing: "Allowed" with a bar and the count over one row per permission, played in by
// beats (the header at 0.1 s, the rows one after another from 0.3 s).
Column {
    id: root
    required property var rows
    required property int allowed
    signal act(string item)
    property bool active: true
    readonly property int beat: player.beat
    width: parent ? parent.width : 536
    spacing: 10

    BeatPlayer { id: player; times: [0.1, 0.3]; active: root.active }

    Rise {
        width: root.width
        height: 20
        shown: root.beat >= 1
        by: 8
        Item {
            width: root.width
            height: 20
            Text {
                id: label
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: "Allowed"
                font: Theme.uiFont(12, 600)
                color: Env.colors.muted
            }
            Rectangle {
                id: bar
                anchors.verticalCenter: parent.verticalCenter
                x: label.width + 12
                width: parent.width - x - 12 - count.width
                height: 6
                radius: 3
                color: Env.colors.surface3
                Rectangle {
                    height: 6
                    radius: 3
                    color: Env.colors.green
                    opacity: root.allowed > 0 ? 1 : 0
                    width: Math.max(bar.width * root.allowed / Math.max(root.rows.length, 1), 8)
                    Behavior on width { enabled: !Theme.previewMode; NumberAnimation { duration: Theme.springMs; easing: Theme.springEasing } }
                }
            }
            Text {
                id: count
                textFormat: Text.PlainText
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: root.allowed + " of " + root.rows.length
                font: Theme.uiFont(12, 600)
                color: root.allowed === root.rows.length ? Env.colors.green : Env.colors.muted
            }
        }
    }
    Column {
        width: root.width
        spacing: 7
        Repeater {
            model: root.rows
            Rise {
                id: slot
                required property var modelData
                required property int index
                width: root.width
                height: 46
                shown: root.beat >= 2
                by: 10
                from: 0.99
                delayMs: 60 * index
                AccessRow {
                    width: root.width
                    row: slot.modelData
                    onAct: (item) => root.act(item)
                }
            }
        }
    }
}
