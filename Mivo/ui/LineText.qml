import QtQuick
import Mivo.Ui

// A row's words: the title and, when given, the detail below it (amber when it warns), wrapping as far as it
// needs and never cut short.
Column {
    id: root
    property string title
    property string detail
    property bool warning: false
    spacing: 2
    Text { width: root.width; text: root.title; textFormat: Text.PlainText; font: Theme.body; color: Env.colors.ink; wrapMode: Text.Wrap }
    Text {
        visible: root.detail.length > 0
        width: root.width
        text: root.detail
        textFormat: Text.PlainText
        font: Theme.callout
        color: root.warning ? Env.colors.amber : Env.colors.muted
        wrapMode: Text.Wrap
    }
}
