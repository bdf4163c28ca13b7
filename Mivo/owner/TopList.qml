pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// A titled list of at most five named counts, in the order given; "Nothing yet" when it is empty.
SoftCard {
    id: root
    // title, rows: [{name, count}]
    required property var list
    radius: 14
    padding: 20

    Column {
        spacing: 8
        Text {
            text: root.list.title
            textFormat: Text.PlainText
            font: Theme.captionStrong
            color: Env.colors.muted
        }
        Text {
            visible: root.list.rows.length === 0
            text: "Nothing yet"
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
        }
        Repeater {
            model: root.list.rows
            delegate: Item {
                id: row
                required property var modelData
                width: root.width - 2 * root.padding
                height: name.implicitHeight
                Text {
                    id: name
                    width: Math.max(0, row.width - count.implicitWidth - 20)
                    text: row.modelData.name
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.ink
                    elide: Text.ElideMiddle
                }
                Text {
                    id: count
                    anchors.right: parent.right
                    text: row.modelData.count
                    textFormat: Text.PlainText
                    font: Theme.callout
                    color: Env.colors.muted
                }
            }
        }
    }
}
