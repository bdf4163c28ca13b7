import QtQuick
import Mivo.Ui

// The flat button of the quick panel's footer.
Item {
    id: root
    property string symbol
    property string title
    signal clicked()
    implicitWidth: row.implicitWidth + 16
    implicitHeight: 28
    // A stop of Tab and Shift+Tab; Space, Return or Enter presses it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Button
    Accessible.name: title
    Rectangle { anchors.fill: parent; radius: 7; color: hover.hovered ? Env.colors.surface2 : "transparent" }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        SymbolImage { anchors.verticalCenter: parent.verticalCenter; name: root.symbol; pointSize: 12; color: hover.hovered ? Env.colors.ink : Env.colors.muted }
        Text { anchors.verticalCenter: parent.verticalCenter; text: root.title; textFormat: Text.PlainText; font: Theme.uiFont(12, 500); color: hover.hovered ? Env.colors.ink : Env.colors.muted }
    }
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 7 }
    HoverHandler { id: hover }
    TapHandler { onTapped: root.clicked() }
}
