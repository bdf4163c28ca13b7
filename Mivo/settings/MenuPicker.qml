pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Mivo.Ui

// A pop-up picker without a label: the chosen entry's text and a chevron on an outlined field; a click opens
// the entries below it. Entries are {value, text} or {separator: true}; `picked` names the chosen value.
Item {
    id: root
    property var entries: []
    property var selection
    signal picked(var value)
    implicitWidth: 180
    implicitHeight: 28
    readonly property string shownText: {
        for (let i = 0; i < entries.length; ++i)
            if (!entries[i].separator && entries[i].value === selection)
                return entries[i].text
        return ""
    }
    Accessible.role: Accessible.ComboBox
    Accessible.name: shownText

    Rectangle {
        anchors.fill: parent
        radius: 7
        color: area.containsMouse ? Env.colors.surface2 : Env.colors.surface
        border.width: 1
        border.color: Env.colors.ring
    }
    Text {
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: chevron.left
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.shownText
        textFormat: Text.PlainText
        font: Theme.callout
        color: Env.colors.ink
        elide: Text.ElideRight
    }
    SymbolImage {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 9
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.down"
        pointSize: 10
        color: Env.colors.muted
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: menu.popup(root, 0, root.height + 2)
    }
    Menu {
        id: menu
        padding: 5
        background: Rectangle {
            implicitWidth: root.width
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
                height: item.modelData.separator ? 9 : 26
                enabled: !item.modelData.separator
                text: item.modelData.separator ? "" : item.modelData.text
                contentItem: Item {
                    Rectangle {
                        visible: !!item.modelData.separator
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: Env.colors.line
                    }
                    Text {
                        visible: !item.modelData.separator
                        anchors.verticalCenter: parent.verticalCenter
                        text: item.modelData.separator ? "" : item.modelData.text
                        textFormat: Text.PlainText
                        font: Theme.callout
                        color: Env.colors.ink
                    }
                }
                background: Rectangle {
                    radius: 5
                    color: item.highlighted ? Env.colors.surface2 : "transparent"
                }
                onTriggered: root.picked(item.modelData.value)
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
