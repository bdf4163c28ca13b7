import QtQuick
import Mivo.Ui

GalleryPage {
    title: "Switch and text field"

    GallerySection {
        title: "Switch rows: on, off, disabled"
        TolvaToggle { width: 300; text: "Record calls automatically"; checked: true }
        TolvaToggle { width: 300; text: "Show in the menu bar"; checked: false }
        TolvaToggle { width: 300; text: "Smart search"; checked: true; enabled: false }
    }
    GallerySection {
        title: "Text fields: placeholder, text, icon, focused"
        TolvaTextField { width: 240; placeholder: "Meeting title" }
        TolvaTextField { width: 240; placeholder: "Meeting title"; text: "Design review" }
        TolvaTextField { width: 240; placeholder: "Search meetings"; icon: "magnifyingglass" }
        TolvaTextField { width: 240; placeholder: "Search meetings"; icon: "magnifyingglass"; text: "budget"; previewFocused: true }
    }
}
