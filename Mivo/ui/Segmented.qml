pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui

// A pill-in-a-track picker: `options` is a list of {value, title}; the chosen one sits on a raised pill that
// slides to the option clicked (quick spring). `large` picks the larger measurements. A selection that matches
// no option shows no pill.
Rectangle {
    id: root
    property var options: []
    property var selection
    property bool large: false
    signal picked(var value)

    readonly property real segHeight: large ? 36 : 28
    readonly property real hPad: large ? 16 : 10
    readonly property real pillRadius: large ? 9 : 6
    readonly property real gap: large ? 3 : 2
    readonly property real inset: large ? 3 : 2
    readonly property int selectedIndex: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === selection)
                return i
        return -1
    }
    readonly property Item selectedItem: selectedIndex >= 0 && segments.count > selectedIndex ? segments.itemAt(selectedIndex) : null

    implicitWidth: row.implicitWidth + 2 * inset
    implicitHeight: segHeight + 2 * inset
    radius: large ? 10 : 8
    color: Env.colors.card

    BoxShadow {
        visible: pill.visible
        anchors.fill: pill
        anchors.margins: -extent
        radius: root.pillRadius
        color: Env.colors.hairShadow
        blur: 1
        offsetY: 0.5
    }
    Rectangle {
        id: pill
        visible: root.selectedItem !== null
        x: root.inset + (root.selectedItem ? root.selectedItem.x : 0)
        y: root.inset
        width: root.selectedItem ? root.selectedItem.width : 0
        height: root.segHeight
        radius: root.pillRadius
        color: Env.colors.surface
        Behavior on x { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
        Behavior on width { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
    }
    Row {
        id: row
        x: root.inset
        y: root.inset
        spacing: root.gap
        Repeater {
            id: segments
            model: root.options
            delegate: Item {
                id: segment
                required property var modelData
                required property int index
                width: title.implicitWidth + 2 * root.hPad
                height: root.segHeight
                // Each option is a stop of Tab and Shift+Tab; Space, Return or Enter picks it.
                activeFocusOnTab: true
                KeyboardFocus.onActivated: segment.pick()
                Accessible.role: Accessible.RadioButton
                Accessible.name: segment.modelData.title
                Accessible.checked: segment.index === root.selectedIndex
                function pick() {
                    root.selection = segment.modelData.value
                    root.picked(segment.modelData.value)
                }
                Text {
                    id: title
                    anchors.centerIn: parent
                    text: segment.modelData.title
                    textFormat: Text.PlainText
                    font: Theme.uiFont(root.large ? 15 : 13, 500)
                    color: segment.index === root.selectedIndex ? Env.colors.ink : Env.colors.muted
                    Behavior on color { ColorAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }
                }
                FocusRing { shown: segment.KeyboardFocus.shown; controlRadius: root.pillRadius }
                MouseArea {
                    anchors.fill: parent
                    onClicked: segment.pick()
                }
            }
        }
    }
}
