import QtQuick
import Mivo.Ui

// A first-run card's heading: the title at 18 points semibold and the line under it, wrapping as it needs.
Column {
    id: root
    property string title
    property string line
    spacing: 4
    Text {
        width: root.width
        text: root.title
        textFormat: Text.PlainText
        font: Theme.uiFont(18, 600)
        color: Env.colors.ink
        wrapMode: Text.Wrap
    }
    Text {
        width: root.width
        text: root.line
        textFormat: Text.PlainText
        font: Theme.callout
        color: Env.colors.muted
        wrapMode: Text.Wrap
    }
}
