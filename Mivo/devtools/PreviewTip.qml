import QtQuick
import Mivo.Ui

// A tip bubble drawn on its own, shown, padded 20 points on a light grey.
Rectangle {
    id: root
    property string text
    property string shortcut
    color: Theme.hex(0xF4F5F7)
    implicitWidth: bubble.implicitWidth + 40
    implicitHeight: bubble.implicitHeight + 40
    TipBubble {
        id: bubble
        x: 20
        y: 20
        tip: tipState
    }
    TipState {
        id: tipState
        text: root.text
        shortcut: root.shortcut
        shown: true
    }
}
