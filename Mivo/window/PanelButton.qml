import QtQuick
import Mivo.Ui

// The compact button of the panel's next-meeting card: filled with the accent for the main action, outlined
// otherwise.
Item {
    id: root
    property string symbol
    property string title
    property bool primary: false
    signal clicked()
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 28
    // A stop of Tab and Shift+Tab; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title
    Rectangle {
        anchors.fill: parent
        radius: 7
        color: root.primary ? (hover.hovered ? Env.colors.accentHover : Env.colors.accent) : hover.hovered ? Env.colors.surface2 : Env.colors.surface
        border.width: root.primary ? 0 : 1
        border.color: Env.colors.lineStrong
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5
        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: root.symbol; pointSize: 11; color: root.primary ? Env.colors.inkOnAccent : Env.colors.ink }
        Text { anchors.verticalCenter: parent.verticalCenter; text: root.title; textFormat: Text.PlainText; font: Theme.uiFont(12, 600); color: root.primary ? Env.colors.inkOnAccent : Env.colors.ink }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 7 }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
}
