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
    TapHandler { onTapped: root.clicked() }
}
