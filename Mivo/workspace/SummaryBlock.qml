pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Workspace

// The finished summary: its overview, the action items with their owners, and the key points.
Column {
    id: root
    required property WorkspacePage page
    spacing: 28

    Column {
        width: parent.width
        spacing: 8
        Overline { text: "Summary"; icon: "sparkles"; hue: Theme.Teal }
        Text {
            objectName: "summaryOverview"
            width: parent.width
            text: root.page.summaryOverview
            textFormat: Text.PlainText
            font: Theme.body
            color: Env.colors.ink
            wrapMode: Text.Wrap
            lineHeight: 1.2
        }
    }
    Column {
        visible: root.page.actionItems.length > 0
        width: parent.width
        spacing: 8
        Overline { text: "Action items"; icon: "checklist"; hue: Theme.Green }
        Repeater {
            model: root.page.actionItems
            delegate: Item {
                id: item
                required property var modelData
                width: root.width
                height: Math.max(task.implicitHeight, capsule.height)
                Item {
                    width: 11
                    height: task.font.pixelSize * 1.3
                    SymbolImage {
                        anchors.centerIn: parent
                        name: "arrow.turn.down.right"
                        pointSize: 9
                        color: Env.colors.muted2
                    }
                }
                Text {
                    id: task
                    x: 20
                    width: parent.width - 20 - (capsule.visible ? capsule.width + 6 : 0)
                    text: item.modelData.task
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Env.colors.ink
                    wrapMode: Text.Wrap
                }
                Rectangle {
                    id: capsule
                    objectName: "ownerCapsule"
                    visible: item.modelData.owner.length > 0
                    anchors.right: parent.right
                    width: ownerText.implicitWidth + 14
                    height: ownerText.implicitHeight + 4
                    radius: height / 2
                    color: Env.colors.surface2
                    Text {
                        id: ownerText
                        anchors.centerIn: parent
                        text: item.modelData.owner
                        textFormat: Text.PlainText
                        font: Theme.captionStrong
                        color: Env.colors.muted
                    }
                }
            }
        }
    }
    Column {
        visible: root.page.keyPoints.length > 0
        width: parent.width
        spacing: 8
        Overline { text: "Key points"; icon: "list.bullet"; hue: Theme.Blue }
        Repeater {
            model: root.page.keyPoints
            delegate: Bullet {
                required property string modelData
                width: root.width
                text: modelData
            }
        }
    }
}
