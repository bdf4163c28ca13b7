pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui

// A row's or a card's context menu in the window's colours: entries of {text, symbol, destructive, action} and
// {separator: true}; `chosen` names the entry's action.
Menu {
    id: root
    property var entries: []
    signal chosen(string action)
    padding: 5
    // As wide as its longest entry needs (symbol, gap, text and the items' own padding), 210 at least.
    FontMetrics { id: metrics; font: Theme.uiFont(13, 400) }
    readonly property real widest: root.entries.reduce((w, e) => Math.max(w, e.text ? metrics.advanceWidth(e.text) : 0), 0)
    width: Math.max(210, Math.ceil(root.widest) + 14 + 8 + 2 * root.padding + 32)
    background: Rectangle {
        implicitWidth: 210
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
            enabled: !item.modelData.separator
            height: item.modelData.separator ? 9 : 26
            contentItem: Item {
                implicitWidth: root.width - 2 * root.padding - 24
                Rectangle {
                    visible: item.modelData.separator === true
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 1
                    color: Env.colors.line
                }
                Row {
                    visible: item.modelData.separator !== true
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Item {
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        SymbolImage {
                            anchors.centerIn: parent
                            name: item.modelData.symbol || ""
                            pointSize: 13
                            color: item.modelData.destructive ? Env.colors.red : Env.colors.ink
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.modelData.text || ""
                        textFormat: Text.PlainText
                        font: Theme.uiFont(13, 400)
                        color: item.modelData.destructive ? Env.colors.red : Env.colors.ink
                    }
                }
            }
            background: Rectangle {
                radius: 5
                color: item.highlighted && !item.modelData.separator ? Env.colors.surface2 : "transparent"
            }
            onTriggered: root.chosen(item.modelData.action || "")
        }
        onObjectAdded: (index, object) => root.insertItem(index, object)
        onObjectRemoved: (index, object) => root.removeItem(object)
    }
}
