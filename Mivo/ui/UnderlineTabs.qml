pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// A row of text tabs; the chosen one is underlined and the underline slides between tabs (quick spring).
// `tabs` is a list of {value, title, badge, count} where badge is a TabBadge (ui/ViewKinds.h; absent: none) and
// count the number a TabBadge.Count badge shows. A click reports `picked`; the owner moves `selection`. A tab under
// the pointer (not selected) is ink at 75 %.
Item {
    id: root
    property var tabs: []
    property var selection
    // The tab under the pointer; cleared on leave only while it still names that tab.
    property var hovered: undefined
    property var previewHovered: undefined
    signal picked(var value)

    readonly property var hoverValue: previewHovered !== undefined ? previewHovered : hovered
    readonly property int selectedIndex: {
        for (let i = 0; i < tabs.length; ++i)
            if (tabs[i].value === selection)
                return i
        return -1
    }
    readonly property Item selectedItem: selectedIndex >= 0 && tabItems.count > selectedIndex ? tabItems.itemAt(selectedIndex) : null
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    Row {
        id: row
        spacing: 24
        Repeater {
            id: tabItems
            model: root.tabs
            delegate: Item {
                id: tab
                required property var modelData
                required property int index
                readonly property bool selected: index === root.selectedIndex
                readonly property bool hoveredNow: root.hoverValue === modelData.value
                readonly property int badge: modelData.badge !== undefined ? modelData.badge : TabBadge.None
                readonly property int count: modelData.count !== undefined ? modelData.count : 0
                width: label.implicitWidth
                height: label.implicitHeight + 10 + 2
                // Each tab is a stop of Tab and Shift+Tab; Space, Return or Enter picks it.
                activeFocusOnTab: true
                KeyboardFocus.onActivated: root.picked(tab.modelData.value)
                Accessible.role: Accessible.PageTab
                Accessible.name: tab.modelData.title
                Row {
                    id: label
                    spacing: 6
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: tab.modelData.title
                        textFormat: Text.PlainText
                        font: Theme.uiFont(14, 500)
                        color: tab.selected ? Env.colors.ink
                             : tab.hoveredNow ? Qt.rgba(Env.colors.ink.r, Env.colors.ink.g, Env.colors.ink.b, 0.75)
                             : Env.colors.muted
                        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
                    }
                    Rectangle {
                        visible: tab.badge === TabBadge.Count
                        anchors.verticalCenter: parent.verticalCenter
                        implicitWidth: countText.implicitWidth + 12
                        implicitHeight: 18
                        radius: 9
                        color: Env.colors.surface2
                        Text {
                            id: countText
                            anchors.centerIn: parent
                            text: String(tab.count)
                            textFormat: Text.PlainText
                            font: Theme.uiFont(11.5, 600)
                            color: Env.colors.muted
                        }
                    }
                    PulsingDot {
                        visible: tab.badge === TabBadge.Live
                        anchors.verticalCenter: parent.verticalCenter
                        color: Env.colors.red
                        size: 5
                    }
                    Spinner {
                        visible: tab.badge === TabBadge.Busy
                        anchors.verticalCenter: parent.verticalCenter
                        size: 11
                    }
                }
                HoverHandler {
                    onHoveredChanged: {
                        if (hovered)
                            root.hovered = tab.modelData.value
                        else if (root.hovered === tab.modelData.value)
                            root.hovered = undefined
                    }
                }
                FocusRing { shown: tab.KeyboardFocus.shown; controlRadius: 4 }
                MouseArea {
                    anchors.fill: parent
                    // The owner moves `selection`: set here, it would end the owner's binding, and a tab
                    // chosen later in code would no longer move the underline.
                    onClicked: root.picked(tab.modelData.value)
                }
            }
        }
    }
    Rectangle {
        id: underline
        visible: root.selectedItem !== null
        x: root.selectedItem ? root.selectedItem.x : 0
        width: root.selectedItem ? root.selectedItem.width : 0
        y: root.selectedItem ? root.selectedItem.height - 2 : 0
        height: 2
        radius: 1
        color: Env.colors.ink
        Behavior on x { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on width { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    }
}
