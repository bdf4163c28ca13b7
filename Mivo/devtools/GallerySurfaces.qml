import QtQuick
import Mivo.Ui

GalleryPage {
    title: "Surfaces"

    GallerySection {
        title: "Overline and icon badge"
        Overline { text: "Upcoming" }
        Overline { text: "lower case stays" }
        Overline { text: "Playback"; icon: "play.rectangle.fill"; hue: Theme.Violet }
        IconBadge { symbol: "calendar"; hue: Theme.Blue; size: 28 }
        IconBadge { symbol: "sparkles"; hue: Theme.Orange; size: 40 }
        IconBadge { symbol: "mic.fill"; hue: Theme.Green; size: 28 }
    }
    GallerySection {
        title: "Cards"
        SoftCard {
            radius: 12; padding: 16; fill: Env.colors.card
            Text { text: "Soft card"; textFormat: Text.PlainText; font: Theme.body; color: Env.colors.ink }
        }
        Item {
            width: 220; height: 100
            RaisedCard {
                x: 10; y: 10; width: 200; height: 72; radius: 12; padding: 16
                Text { text: "Raised card"; textFormat: Text.PlainText; font: Theme.body; color: Env.colors.ink }
            }
        }
        Item {
            width: 260; height: 120
            FloatingSurface {
                x: 20; y: 14; width: 220; height: 80; radius: 14
                Text { x: 16; y: 16; text: "Floating surface"; textFormat: Text.PlainText; font: Theme.body; color: Env.colors.ink }
            }
        }
        Column {
            width: 200
            spacing: 8
            Text { text: "Hair line"; textFormat: Text.PlainText; font: Theme.caption; color: Env.colors.muted }
            HairLine { width: 200 }
        }
    }
    GallerySection {
        title: "Page column in a 1,000-point pane"
        Rectangle {
            width: 1000; height: 36; color: Env.colors.card
            PageColumn {
                anchors.fill: parent
                paneWidth: 1000
                Rectangle { anchors.fill: parent; color: Env.colors.accentTint }
            }
        }
    }
    GallerySection {
        title: "Empty state and success mark"
        Rectangle {
            width: 460; height: 230; color: "transparent"; border.width: 1; border.color: Env.colors.line; radius: 10
            EmptyState {
                width: parent.width
                symbol: "tray"
                title: "No recordings yet"
                detail: "Recordings of your calls show up here. Start one from the menu bar or the Home page."
                actionTitle: "Record now"
            }
        }
        Rectangle {
            width: 460; height: 190; color: "transparent"; border.width: 1; border.color: Env.colors.line; radius: 10
            EmptyState {
                width: parent.width
                symbol: "calendar"
                title: "Nothing scheduled"
                detail: "Your next 24 hours are free."
            }
        }
        Row {
            spacing: 16
            SuccessMark { size: 40; settled: true }
            SuccessMark { size: 20; settled: true }
            // Its first frame: the whole mark at 0.8, the check at 0.4 and transparent.
            SuccessMark { size: 40; settled: true; Component.onCompleted: shown = false }
        }
    }
}
