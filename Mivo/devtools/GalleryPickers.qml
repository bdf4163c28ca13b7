import QtQuick
import Mivo.Ui

GalleryPage {
    id: page
    title: "Pickers"
    readonly property var ranges: [{ value: "week", title: "Week" }, { value: "month", title: "Month" },
        { value: "year", title: "Year" }]

    GallerySection {
        title: "Segmented: regular, large, no selection, no options"
        Segmented { options: page.ranges; selection: "week" }
        Segmented { options: page.ranges; selection: "year"; large: true }
        Segmented { options: page.ranges; selection: "none" }
        Segmented { options: [] }
    }
    GallerySection {
        title: "Underline tabs: selected, hovered, badges (count 0, count 1234, live, busy)"
        UnderlineTabs {
            tabs: [{ value: "summary", title: "Summary" },
                   { value: "notes", title: "Notes", badge: TabBadge.Count, count: 0 },
                   { value: "files", title: "Files", badge: TabBadge.Count, count: 1234 },
                   { value: "call", title: "Call", badge: TabBadge.Live },
                   { value: "script", title: "Script", badge: TabBadge.Busy }]
            id: galleryTabs
            selection: "summary"
            previewHovered: "notes"
            onPicked: (value) => galleryTabs.selection = value
        }
    }
}
