import QtQuick
import Mivo.Ui

// One row of the quick panel: a hue badge, the title and an optional quieter detail, and the shortcut in a key
// cap; tinted rows (warnings) are filled with their hue. Without `clickable` the row is not a button.
Item {
    id: root
    property string symbol
    property int hue: Theme.Slate
    property string title
    property string detail
    property string shortcut
    property bool tinted: false
    property bool clickable: true
    signal clicked()
    implicitHeight: 34
    readonly property bool hovering: clickable && hover.hovered
    // A clickable row is a stop of Tab and Shift+Tab; Space, Return or Enter presses it.
    activeFocusOnTab: clickable
    KeyboardFocus.onActivated: if (root.clickable) root.clicked()
    Accessible.role: clickable ? Accessible.Button : Accessible.StaticText
    Accessible.name: detail.length > 0 ? title + ", " + detail : title

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.tinted ? Env.colors.hueTint(root.hue) : root.hovering ? Env.colors.surface2 : "transparent"
        opacity: root.tinted ? (root.hovering ? 1 : 0.7) : 1
        Behavior on color { ColorAnimation { duration: Theme.fadeMs; easing: Theme.fadeEasing } }
    }
    Row {
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
        width: parent.width - 16 - (cap.visible ? cap.width + 6 : 0)
        IconBadge { anchors.verticalCenter: parent.verticalCenter; symbol: root.symbol; hue: root.hue; size: 24 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            font: Theme.uiFont(13, 500)
            color: Env.colors.ink
            elide: Text.ElideRight
            width: Math.min(implicitWidth, parent.width - 34 - (det.visible ? det.implicitWidth + 10 : 0))
        }
        Text {
            id: det
            visible: root.detail.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.detail
            textFormat: Text.PlainText
            font: Theme.uiFont(12, 400)
            color: Env.colors.muted
        }
    }
    KeyCap {
        id: cap
        visible: root.shortcut.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        shortcut: root.shortcut
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 8 }
    HoverHandler { id: hover; enabled: root.clickable }
    TapHandler { enabled: root.clickable; onTapped: root.clicked() }
}
