import QtQuick
import Mivo.Ui

GalleryPage {
    title: "Tokens"

    GallerySection {
        title: "Colour tokens"
        Repeater {
            model: ColorTokenList {}
            delegate: Column {
                id: swatch
                required property string name
                spacing: 4
                Rectangle {
                    width: 96
                    height: 40
                    radius: 8
                    color: Env.colors.token(swatch.name)
                    border.width: 1
                    border.color: Env.colors.line
                }
                Text {
                    text: swatch.name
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
            model: HueList {}
            delegate: Column {
                id: hueCell
                required property int hue
                required property string name
                spacing: 4
                Row {
                    spacing: 2
                    Rectangle { width: 24; height: 32; color: Env.colors.hueTint(hueCell.hue) }
                    Rectangle { width: 24; height: 32; color: Env.colors.hueInk(hueCell.hue) }
                    Rectangle { width: 24; height: 32; color: Env.colors.hueFill(hueCell.hue) }
                    Rectangle { width: 24; height: 32; color: Theme.hueAvatar(hueCell.hue) }
                }
                Text {
                    text: hueCell.name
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
            Text { text: "Mono 11.5 Ctrl+K"; textFormat: Text.PlainText; font: Theme.mono; color: Env.colors.muted }
        }
    }
}
