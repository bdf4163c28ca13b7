import QtQuick
import Mivo.Ui

// The bordered surface button; `destructive` turns only the label red. Fill: pressed surface2, hovered
// cardHover, else surface; a contact shadow under the fill and a 1-point ring inside the edge. Disabled: the
// whole button at 0.5.
Item {
    id: root
    property string text
    property string symbol
    property bool destructive: false
    property bool large: false
    property bool previewHovered: false
    property bool previewPressed: false
    // Views after the label (a trailing symbol).
    default property alias extraLabel: labelRow.data
    signal clicked()

    readonly property bool hovering: hover.hovered || previewHovered
    readonly property bool pressed: area.pressed || previewPressed
    readonly property color fill: pressed ? Env.colors.surface2 : hovering ? Env.colors.cardHover : Env.colors.surface
    property bool changeByPress: false
    onPressedChanged: changeByPress = true
    onHoveringChanged: changeByPress = false

    implicitWidth: labelRow.implicitWidth + 2 * (large ? 18 : 14)
    implicitHeight: large ? 38 : 32
    opacity: enabled ? 1 : 0.5
    // Tab and Shift+Tab reach it; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text

    Item {
        anchors.fill: parent
        scale: root.pressed && !Theme.reduceMotion ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }

        BoxShadow {
            anchors.fill: shape
            anchors.margins: -extent
            radius: 8
            color: Env.colors.hairShadow
            blur: 0.5
            offsetY: 0.5
        }
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: 8
            color: root.fill
            Behavior on color {
                ColorAnimation {
                    duration: !root.changeByPress ? Theme.fadeMs : Theme.reduceMotion ? Theme.reducedMs : Theme.quickMs
                    easing: !root.changeByPress ? Theme.fadeEasing
                          : Theme.reduceMotion ? Theme.reducedEasing : Theme.quickEasing
                }
            }
        }
        Row {
            id: labelRow
            anchors.centerIn: parent
            spacing: 6
            SymbolImage {
                visible: root.symbol.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: root.symbol
                pointSize: root.large ? 14 : 13.5
                color: label.color
            }
            Text {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                textFormat: Text.PlainText
                font: Theme.uiFont(root.large ? 14 : 13.5, 500)
                color: root.destructive ? Env.colors.red : Env.colors.ink
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 8
            color: "transparent"
            border.width: 1
            border.color: Env.colors.ring
        }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 8 }
    HoverHandler { id: hover }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
