import QtQuick
import Mivo.Ui

// One number tile: what is counted, the number (already written by the section), and the change against the
// previous period in its verdict's colour with what it compares with; a tile without a change keeps a blank line,
// so tiles side by side are equally tall.
SoftCard {
    id: root
    // label, value, hasChange, changeText, tone ("good", "bad", "neutral"), versus
    required property var tile
    radius: 14
    padding: 20

    Column {
        spacing: 4
        Text {
            width: root.width - 2 * root.padding
            text: root.tile.label
            textFormat: Text.PlainText
            font: Theme.callout
            color: Env.colors.muted
            elide: Text.ElideRight
        }
        Text {
            width: root.width - 2 * root.padding
            text: root.tile.value
            textFormat: Text.PlainText
            font: Theme.title
            color: Env.colors.ink
            elide: Text.ElideRight
        }
        Row {
            width: root.width - 2 * root.padding
            spacing: 0
            clip: true
            Text {
                id: changeText
                text: root.tile.hasChange ? root.tile.changeText + " " : " "
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: root.tile.tone === "good" ? Env.colors.hueInk(Theme.Green)
                     : root.tile.tone === "bad" ? Env.colors.hueInk(Theme.Red) : Env.colors.muted
            }
            Text {
                width: Math.max(0, parent.width - changeText.implicitWidth)
                visible: root.tile.hasChange
                text: root.tile.versus
                textFormat: Text.PlainText
                font: Theme.captionStrong
                color: Env.colors.muted
                elide: Text.ElideRight
            }
        }
    }
}
