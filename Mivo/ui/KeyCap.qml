import QtQuick
import Mivo.Ui

// A keyboard shortcut as this desktop writes it (Ctrl+Shift+R, also when given in glyphs) in the mono font on a small rounded cap; white on white when it sits on
// an accent fill. Labels only: no hover, no action.
Rectangle {
    id: root
    property string shortcut
    property bool overAccent: false
    implicitWidth: label.implicitWidth + 12
    implicitHeight: label.implicitHeight + 4
    radius: 5
    color: overAccent ? Qt.rgba(1, 1, 1, 0.18) : Env.colors.surface2
    Text {
        id: label
        anchors.centerIn: parent
        text: Theme.shortcutText(root.shortcut)
        textFormat: Text.PlainText
        font: Theme.mono
        color: root.overAccent ? Qt.rgba(1, 1, 1, 0.9) : Env.colors.muted
    }
}
