pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// A row of text tabs; the chosen one is underlined and the underline slides between tabs (quick spring).
// `tabs` is a list of {value, title, badge, count} where badge is a TabBadge (ui/ViewKinds.h; absent: none) and
// count the number a TabBadge.Count badge shows. A click reports `picked`; the owner moves `selection`. A tab under
// the pointer (not selected) is ink at 75 %. Titles are never cut: when the row is wider than the control (a window
// let go narrower than its smallest size), the tabs that do not fit wrap onto a further row below.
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
    readonly property real spacing: 24
    // Between wrapped rows, so the underline of a row stays clear of the titles below it.
    readonly property real rowGap: 8
    // Each tab's place, left to right; a tab that would cross the control's right edge starts a new row (the
    // first tab of a row always stays on it). With no width given, one row.
    readonly property var places: {
        const out = []
        let x = 0, y = 0, rowHeight = 0
        for (let i = 0; i < tabItems.count; ++i) {
            const item = tabItems.itemAt(i)
            const w = item ? item.width : 0
            const h = item ? item.height : 0
            if (x > 0 && root.width > 0 && x + w > root.width) {
                x = 0
                y += rowHeight + rowGap
                rowHeight = 0
            }
            out.push({x: x, y: y})
            x += w + spacing
            rowHeight = Math.max(rowHeight, h)
        }
        return {tabs: out, height: y + rowHeight}
    }
    // One row of all the tabs, however wide the control is.
    readonly property real naturalWidth: {
        let sum = 0
        for (let i = 0; i < tabItems.count; ++i) {
            const item = tabItems.itemAt(i)
            sum += (i > 0 ? spacing : 0) + (item ? item.width : 0)
        }
        return sum
    }
    implicitWidth: naturalWidth
    implicitHeight: places.height

    Item {
        id: row
        width: root.width
        height: root.places.height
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
                x: index < root.places.tabs.length ? root.places.tabs[index].x : 0
                y: index < root.places.tabs.length ? root.places.tabs[index].y : 0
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
                    // The live dot or the busy spinner, made from its file only while the tab carries it: most
                    // tabs never do, and making both for every tab was most of the cost of making the row.
                    Loader {
                        id: mark
                        readonly property string file: tab.badge === TabBadge.Live ? "qrc:/qt/qml/Mivo/Ui/PulsingDot.qml"
                                                     : tab.badge === TabBadge.Busy ? "qrc:/qt/qml/Mivo/Ui/Spinner.qml" : ""
                        property string madeFile: ""
                        visible: file.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        function make() {
                            if (file === madeFile)
                                return
                            madeFile = file
                            if (file.length === 0)
                                source = ""
                            else if (tab.badge === TabBadge.Live)
                                setSource(file, {color: Qt.binding(() => Env.colors.red), size: 5})
                            else
                                setSource(file, {size: 11})
                        }
                        onFileChanged: make()
                        Component.onCompleted: make()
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
        objectName: "tabUnderline"
        visible: root.selectedItem !== null
        x: root.selectedItem ? root.selectedItem.x : 0
        width: root.selectedItem ? root.selectedItem.width : 0
        y: root.selectedItem ? root.selectedItem.y + root.selectedItem.height - 2 : 0
        height: 2
        radius: 1
        color: Env.colors.ink
        Behavior on x { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on width { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on y { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    }
}
