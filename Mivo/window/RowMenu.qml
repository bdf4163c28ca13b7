pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui

// A meeting row's context menu in the window's colours: items of {symbol, text, shortcut, destructive,
// separator} opened at the pointer; an item with a shortcut shows it at its trailing end, as this desktop writes
// it. `chosen` names the item's index.
Menu {
    id: root
    property var entries: []
    signal chosen(int index)
    padding: 5
    background: Rectangle {
        implicitWidth: 220
        radius: 8
        color: Env.colors.surface
        border.width: 1
        border.color: Env.colors.line
    }
    Instantiator {
        model: root.entries
        delegate: MenuItem {
            id: item
            required property var modelData
            required property int index
            height: !!item.modelData.separator ? 9 : 26
            enabled: !item.modelData.separator
            contentItem: Item {
                Rectangle {
                    visible: !!item.modelData.separator
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Env.colors.line
                }
                Row {
                    visible: !item.modelData.separator
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: item.modelData.symbol || ""
                        pointSize: 13
                        color: item.modelData.destructive ? Env.colors.red : Env.colors.ink
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.modelData.text || ""
                        textFormat: Text.PlainText
                        font: Theme.uiFont(13, 400)
                        color: item.modelData.destructive ? Env.colors.red : Env.colors.ink
                    }
                }
                Text {
                    objectName: "rowMenuShortcut"
                    visible: !item.modelData.separator && !!item.modelData.shortcut
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: Theme.shortcutText(item.modelData.shortcut || "")
                    textFormat: Text.PlainText
                    font: Theme.uiFont(12, 400)
                    color: Env.colors.muted2
                }
            }
            background: Rectangle {
                radius: 5
                color: item.highlighted && !item.modelData.separator ? Env.colors.surface2 : "transparent"
            }
            onTriggered: root.chosen(item.index)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
