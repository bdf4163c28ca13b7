import QtQuick
import Mivo.Ui

// The filled accent button. Fill by state, first match: disabled, pressed, hovered, rest. Press feedback (fill
// and a 0.97 scale) springs with the quick curve; under reduced motion the scale stays and the fill eases in
// 0.12 s. Hover changes fade. A disabled button changes colour instead of dimming.
Item {
    id: root
    property string text
    property string symbol
    property bool large: false
    // Gallery states: draw as if hovered or pressed.
    property bool previewHovered: false
    property bool previewPressed: false
    default property alias extraLabel: labelRow.data
    signal clicked()

    readonly property bool hovering: hover.hovered || previewHovered
    readonly property bool pressed: area.pressed || previewPressed
    readonly property color fill: !enabled ? Env.colors.accentDisabled
                                 : pressed ? Env.colors.accentPressed
                                 : hovering ? Env.colors.accentHover : Env.colors.accent
    property bool changeByPress: false
    onPressedChanged: changeByPress = true
    onHoveringChanged: changeByPress = false

    implicitWidth: labelRow.implicitWidth + 2 * (large ? 18 : 14)
    implicitHeight: large ? 38 : 32
    // Tab and Shift+Tab reach it; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text

    Item {
        id: body
        anchors.fill: parent
        scale: root.pressed && !Theme.reduceMotion ? 0.97 : 1
        Behavior on scale { NumberAnimation { duration: Theme.quickMs; easing: Theme.quickEasing } }

        Rectangle {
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
                visible: root.text.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.text
                textFormat: Text.PlainText
                font: Theme.uiFont(root.large ? 14 : 13.5, 600)
                color: root.enabled ? Env.colors.inkOnAccent : Qt.rgba(1, 1, 1, 0.85)
            }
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
