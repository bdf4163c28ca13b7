import QtQuick
import Mivo.Ui

GalleryPage {
    title: "Tokens"
    readonly property var names: ["bg", "surface", "card", "cardHover", "surface2", "surface3", "sidebar",
        "sidebarSelected", "ink", "muted", "muted2", "inkOnAccent", "line", "lineStrong", "ring", "accent",
        "accentHover", "accentPressed", "accentDisabled", "accentTint", "accentInk", "green", "greenTint", "red",
        "redHover", "redPressed", "redTint", "amber", "amberTint", "marker", "highlightTint", "highlightInk",
        "attachmentLink", "attachmentFile", "floatShadow", "hairShadow"]
    readonly property var hues: [Theme.Blue, Theme.Violet, Theme.Pink, Theme.Orange, Theme.Amber, Theme.Green,
        Theme.Teal, Theme.Red, Theme.Slate]
    readonly property var hueNames: ["blue", "violet", "pink", "orange", "amber", "green", "teal", "red", "slate"]

    GallerySection {
        title: "Colour tokens"
        Repeater {
            model: names
            delegate: Column {
                required property string modelData
                spacing: 4
                Rectangle {
                    width: 96
                    height: 40
                    radius: 8
                    color: Env.colors.token(modelData)
                    border.width: 1
                    border.color: Env.colors.line
                }
                Text {
                    text: modelData
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                }
            }
        }
    }
    GallerySection {
        title: "Hues: tint, ink, fill, avatar"
        Repeater {
            model: hues.length
            delegate: Column {
                required property int index
                spacing: 4
                Row {
                    spacing: 2
                    Rectangle { width: 24; height: 32; color: Env.colors.hueTint(hues[index]) }
                    Rectangle { width: 24; height: 32; color: Env.colors.hueInk(hues[index]) }
                    Rectangle { width: 24; height: 32; color: Env.colors.hueFill(hues[index]) }
                    Rectangle { width: 24; height: 32; color: Theme.hueAvatar(hues[index]) }
                }
                Text {
                    text: hueNames[index]
                    textFormat: Text.PlainText
                    font: Theme.caption
                    color: Env.colors.muted
                }
            }
        }
    }
    GallerySection {
        title: "Type scale"
        Column {
            spacing: 6
            Text { text: "Display 30"; textFormat: Text.PlainText; font: Theme.display; color: Env.colors.ink }
            Text { text: "Title 26"; textFormat: Text.PlainText; font: Theme.title; color: Env.colors.ink }
            Text { text: "Card title 18"; textFormat: Text.PlainText; font: Theme.cardTitle; color: Env.colors.ink }
            Text { text: "Heading 15"; textFormat: Text.PlainText; font: Theme.heading; color: Env.colors.ink }
            Text { text: "Body strong 14"; textFormat: Text.PlainText; font: Theme.bodyStrong; color: Env.colors.ink }
            Text { text: "Body 14"; textFormat: Text.PlainText; font: Theme.body; color: Env.colors.ink }
            Text { text: "Callout 13"; textFormat: Text.PlainText; font: Theme.callout; color: Env.colors.muted }
            Text { text: "Caption 12.5"; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.muted }
            Text { text: "Mono 11.5 ⌘K"; textFormat: Text.PlainText; font: Theme.mono; color: Env.colors.muted }
        }
    }
}
