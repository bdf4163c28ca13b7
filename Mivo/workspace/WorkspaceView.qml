pragma ComponentBehavior: Bound
import QtQuick
import Mivo.Ui
import Mivo.Files
import Mivo.Services
import Mivo.Workspace

// The page of one meeting: the fixed header above a hairline, then the selected tab's view filling the rest.
// A tab whose view is not in this build shows its title and what is missing. Switching tabs fades the new view
// in from 4 points below (during the setup tour: a plain 0.14 s fade). The first tab's view is made in steps between
// the frames of the page's arrival, so the page's first frame waits only for the header; it fades in once made.
Item {
    id: root
    required property WorkspacePage page
    // A meeting's files and links, handed on to the Files tab; not read here.
    property MeetingFiles files: null
    property real paneWidth: width

    Rectangle { anchors.fill: parent; color: Env.colors.bg }

    WorkspaceHeader {
        id: header
        objectName: "workspaceHeader"
        width: parent.width
        page: root.page
        paneWidth: root.paneWidth
        onRemovalWanted: {
            if (!root.confirmation)
                root.confirmation = confirmationMaker.createObject(root) as WorkspaceRemoval
            root.confirmation.open()
        }
    }
    Rectangle {
        id: divider
        y: header.height
        width: parent.width
        height: 1
        color: Env.colors.line
    }
    Item {
        id: content
        objectName: "workspaceContent"
        y: divider.y + 1
        width: parent.width
        height: root.height - y
        clip: true

        // The WorkspaceTab shown, -1 before the first.
        property int shownTab: -1
        function show() {
            const tab = root.page.tab
            if (tab === shownTab && tabView.status !== Loader.Null)
                return
            // Pictures need the view at once; a tab chosen on a page already shown is made at once too. The loader's
            // mode changes only while it holds nothing underway: switched while its file is still being read, Qt
            // reads it again without the view's properties, and the view comes up without its page.
            const inSteps = shownTab === -1 && !Theme.previewMode
            if (tabView.asynchronous !== inSteps) {
                if (tabView.status === Loader.Loading)
                    tabView.source = ""
                tabView.asynchronous = inSteps
            }
            shownTab = tab
            const view = root.page.viewOf(tab)
            if (view.length > 0) {
                if (tab === WorkspaceTab.Files)
                    tabView.setSource(view, {meetingKey: root.page.meetingKey, files: root.files, paneWidth: root.paneWidth})
                else
                    tabView.setSource(view, {page: root.page, paneWidth: root.paneWidth})
            } else {
                tabView.setSource("qrc:/qt/qml/Mivo/Workspace/MissingTab.qml", {page: root.page, tab: tab})
                root.page.placeholderShown(tab)
            }
        }
        Component.onCompleted: show()
        Connections {
            target: root.page
            function onChanged() { content.show() }
        }
        Loader {
            id: tabView
            objectName: "tabView"
            width: parent.width
            height: parent.height
            // Every view is given its properties with its file (never by a later binding), so a view made in steps
            // has them from its first line. It fades in once made: at once, or after the frames it takes.
            onLoaded: {
                if (Theme.previewMode)
                    return
                arrive.stop()
                arrive.start()
            }
            onStatusChanged: {
                if (status === Loader.Error) {
                    // A view named in the tab table that does not load is shown as missing, never as a blank page.
                    root.page.placeholderShown(content.shownTab)
                    setSource("qrc:/qt/qml/Mivo/Workspace/MissingTab.qml", {page: root.page, tab: content.shownTab})
                }
            }
        }
        ParallelAnimation {
            id: arrive
            readonly property int ms: root.page.touring ? 140 : Theme.reduceMotion ? Theme.reducedMs : Theme.quickMs
            NumberAnimation { target: tabView; property: "opacity"; from: 0; to: 1; duration: arrive.ms; easing.type: Easing.OutQuad }
            NumberAnimation {
                target: tabView
                property: "y"
                from: root.page.touring || Theme.reduceMotion ? 0 : 4
                to: 0
                duration: arrive.ms
                easing: Theme.quickEasing
            }
        }
    }

    // Asks before the meeting's event is removed; made when first asked.
    property WorkspaceRemoval confirmation: null
    Component {
        id: confirmationMaker
        WorkspaceRemoval {
            objectName: "removalConfirmation"
            page: root.page
        }
    }
}
