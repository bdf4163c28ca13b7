pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui

// The player's small menus (the speed, the video options) in the window's colours: entries of {text, symbol,
// checked}; `chosen` names the entry's index.
Menu {
    id: root
    property var entries: []
    signal chosen(int index)
    padding: 5
    background: Rectangle {
        implicitWidth: 150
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
            height: 26
            contentItem: Row {
                spacing: 8
                Item {
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                    SymbolImage {
                        anchors.centerIn: parent
                        name: item.modelData.checked ? "checkmark" : (item.modelData.symbol || "")
                        pointSize: 13
                        color: Env.colors.ink
                    }
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: item.modelData.text || ""
                    textFormat: Text.PlainText
                    font: Theme.uiFont(13, 400)
                    color: Env.colors.ink
                }
            }
            background: Rectangle {
                radius: 5
                color: item.highlighted ? Env.colors.surface2 : "transparent"
            }
            onTriggered: root.chosen(item.index)
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
