import QtQuick
import Mivo.Ui

GalleryPage {
    id: page
    title: "Tokens"
    readonly property var names: ["bg", "surface", "card", "cardHover", "surface2", "surface3", "sidebar",
        "sidebarSelected", "ink", "muted", "muted2", "inkOnAccent", "line", "lineStrong", "ring", "accent",
        "accentHover", "accentPressed", "accentDisabled", "accentTint", "accentInk", "green", "greenTint", "red",
        "redHover", "redPressed", "redTint", "amber", "amberTint", "marker", "highlightTint", "highlightInk",
        "attachmentLink", "attachmentFile", "floatShadow", "hairShadow"]
    readonly property var hues: [{ hue: Theme.Blue, name: "blue" }, { hue: Theme.Violet, name: "violet" },
        { hue: Theme.Pink, name: "pink" }, { hue: Theme.Orange, name: "orange" }, { hue: Theme.Amber, name: "amber" },
        { hue: Theme.Green, name: "green" }, { hue: Theme.Teal, name: "teal" }, { hue: Theme.Red, name: "red" },
        { hue: Theme.Slate, name: "slate" }]

    GallerySection {
        title: "Colour tokens"
        Repeater {
            model: page.names
            delegate: Column {
                id: swatch
                required property string modelData
                spacing: 4
                Rectangle {
                    width: 96
                    height: 40
                    radius: 8
                    color: Env.colors.token(swatch.modelData)
                    border.width: 1
                    border.color: Env.colors.line
                }
                Text {
                    text: swatch.modelData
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
            model: page.hues
            delegate: Column {
                id: hue
                required property var modelData
                spacing: 4
                Row {
                    spacing: 2
                    Rectangle { width: 24; height: 32; color: Env.colors.hueTint(hue.modelData.hue) }
                    Rectangle { width: 24; height: 32; color: Env.colors.hueInk(hue.modelData.hue) }
                    Rectangle { width: 24; height: 32; color: Env.colors.hueFill(hue.modelData.hue) }
                    Rectangle { width: 24; height: 32; color: Theme.hueAvatar(hue.modelData.hue) }
                }
                Text {
                    text: hue.modelData.name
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
