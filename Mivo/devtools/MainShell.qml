import QtQuick
import Mivo.Core
import Mivo.Services
import Mivo.Window

// The main window's sidebar (200 points) and page for one section, drawn without a window. Showing it selects
// its section in the model, so the sidebar marks it; a model with an open meeting shows that meeting's page
// whatever the section, and its section is still written (the sidebar and the page's way back name it).
Shell {
    id: root
    property string section: "home"
    // The object name of a part of the page to bring into the picture: the page is scrolled just far enough
    // that the part's lower edge shows, then back to where one of the parts beside it begins, so the picture
    // never starts inside one (empty: the page from its top).
    property string reveal: ""
    sidebarWidth: 200

    function find(item: Item, name: string): Item {
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = root.find(item.children[i], name)
            if (found)
                return found
        }
        return null
    }
    // Called by the renderer once the view is laid out in its window.
    function settle() {
        if (root.reveal.length > 0)
            root.scrollToReveal()
    }
    function scrollToReveal() {
        const target = root.find(root, root.reveal)
        if (!target)
            return
        // Lay out every column between the part and its scroll area first, so its place is known.
        let flick = null
        for (let p = target.parent; p && !flick; p = p.parent) {
            if (p.forceLayout)
                p.forceLayout()
            if (p.contentY !== undefined && p.contentItem !== undefined)
                flick = p
        }
        if (!flick)
            return
        const bottom = target.mapToItem(flick.contentItem, 0, target.height).y
        const lowest = Math.max(0, Math.min(bottom + 36 - flick.height, flick.contentHeight - flick.height))
        let start = target.mapToItem(flick.contentItem, 0, 0).y
        for (let i = 0; i < target.parent.children.length; ++i) {
            const part = target.parent.children[i]
            const top = part.mapToItem(flick.contentItem, 0, 0).y
            if (part.visible && part.height > 0 && top >= lowest && top < start)
                start = top
        }
        flick.contentY = lowest > 0 ? Math.max(0, start - 24) : 0
    }

    Component.onCompleted: {
        if (!model.meetingOpen)
            model.selectSection(section)
        else if (model.appModel)
            model.appModel.navigation.section = section === "calendar" ? AppSection.Calendar
                                              : section === "recordings" ? AppSection.Recordings
                                              : section === "analytics" ? AppSection.Analytics
                                              : section === "settings" ? AppSection.Settings : AppSection.Home
    }
}
