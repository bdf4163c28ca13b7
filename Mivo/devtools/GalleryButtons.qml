import QtQuick
import Mivo.Ui

GalleryPage {
    title: "Buttons"

    GallerySection {
        title: "Primary: rest, hovered, pressed, disabled, large"
        PrimaryButton { text: "Join call" }
        PrimaryButton { text: "Join call"; previewHovered: true }
        PrimaryButton { text: "Join call"; previewPressed: true }
        PrimaryButton { text: "Join call"; enabled: false }
        PrimaryButton { text: "Connect Google Calendar"; large: true; symbol: "calendar" }
    }
    GallerySection {
        title: "Secondary: rest, hovered, pressed, disabled, destructive, large"
        SecondaryButton { text: "Prepare" }
        SecondaryButton { text: "Prepare"; previewHovered: true }
        SecondaryButton { text: "Prepare"; previewPressed: true }
        SecondaryButton { text: "Prepare"; enabled: false }
        SecondaryButton { text: "Delete"; destructive: true }
        SecondaryButton { text: "Find a time"; large: true }
    }
    GallerySection {
        title: "Tertiary: rest, hovered, pressed, tinted, tinted hovered, disabled"
        TertiaryButton { text: "See all" }
        TertiaryButton { text: "See all"; previewHovered: true }
        TertiaryButton { text: "See all"; previewPressed: true }
        TertiaryButton { text: "New link"; tinted: true; symbol: "plus" }
        TertiaryButton { text: "New link"; tinted: true; previewHovered: true }
        TertiaryButton { text: "See all"; enabled: false }
    }
    GallerySection {
        title: "Icon buttons: rest, hovered, tinted, tinted hovered, disabled"
        IconButton { systemName: "xmark"; help: "Close" }
        IconButton { systemName: "xmark"; help: "Close"; previewHovered: true }
        IconButton { systemName: "plus"; help: "Add a picture · or drop one"; tinted: true }
        IconButton { systemName: "plus"; help: "Add"; tinted: true; previewHovered: true }
        IconButton { systemName: "gearshape"; help: "Settings"; enabled: false }
    }
    GallerySection {
        title: "Rows: rest, hovered, pressed, selected"
        Repeater {
            model: [{ t: "Rest" }, { t: "Hovered", h: true }, { t: "Pressed", p: true }, { t: "Selected", s: true }]
            delegate: RowButton {
                id: row
                required property var modelData
                width: 220
                height: 44
                previewHovered: row.modelData.h === true
                previewPressed: row.modelData.p === true
                selected: row.modelData.s === true
                Text {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.modelData.t
                    textFormat: Text.PlainText
                    font: Theme.body
                    color: Env.colors.ink
                }
            }
        }
    }
    GallerySection {
        title: "Key caps: plain, on an accent fill"
        KeyCap { shortcut: "esc" }
        KeyCap { shortcut: "Ctrl+Shift+R" }
        Rectangle {
            width: 170; height: 32; radius: 8; color: Env.colors.accent
            Row {
                anchors.centerIn: parent
                spacing: 8
                Text { text: "Record"; textFormat: Text.PlainText; font: Theme.uiFont(13.5, 600); color: "white"; anchors.verticalCenter: parent.verticalCenter }
                KeyCap { shortcut: "Ctrl+R"; overAccent: true; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
}
