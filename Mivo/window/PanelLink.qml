import QtQuick
import Mivo.Ui

// A "See all …" link under a quick-panel group.
Text {
    id: root
    signal clicked()
    leftPadding: 8
    topPadding: 4
    textFormat: Text.PlainText
    font: Theme.uiFont(12, 500)
    color: Env.colors.accent
    // A stop of Tab and Shift+Tab; Space, Return or Enter follows it.
    activeFocusOnTab: true
    KeyboardFocus.onActivated: root.clicked()
    Accessible.role: Accessible.Link
    Accessible.name: text
    FocusRing { shown: root.KeyboardFocus.shown; controlRadius: 6 }
    TapHandler { onTapped: root.clicked() }
}
