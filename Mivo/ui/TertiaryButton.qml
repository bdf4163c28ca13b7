import QtQuick
import Mivo.Ui

// The flat text button: a background only while hovered or pressed (accentTint when tinted, else surface2).
// Hover changes fade; a press alone is not animated.
Item {
    id: root
    property string text
    property string symbol
    property bool tinted: false
    property bool previewHovered: false
    property bool previewPressed: false
    signal clicked()

    readonly property bool hovering: hover.hovered || previewHovered
    readonly property bool pressed: area.pressed || previewPressed

    implicitWidth: labelRow.implicitWidth + 16
    implicitHeight: 28
    opacity: enabled ? 1 : 0.5
    // Tab and Shift+Tab reach it; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.tinted ? Env.colors.accentTint : Env.colors.surface2
        opacity: root.hovering || root.pressed ? 1 : 0
        Behavior on opacity {
            enabled: !root.pressed || root.hovering
            NumberAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing }
        }
    }
    Row {
        id: labelRow
        anchors.centerIn: parent
        spacing: 5
        SymbolImage {
            visible: root.symbol.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: root.symbol
            pointSize: 13
            color: label.color
        }
        Text {
            id: label
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            font: Theme.uiFont(13, 500)
            color: root.tinted ? Env.colors.accentInk : Env.colors.muted
        }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 6 }
    HoverHandler { id: hover }
    MouseArea {
        id: area
        anchors.fill: parent
        onClicked: root.clicked()
    }
}
