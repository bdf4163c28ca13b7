import QtQuick
import QtQuick.Controls
import Mivo.Core

// The application's commands in the main window (there is no global menu bar here). Runs them on `commands`
// (core/AppMenu.h), which the main window hands down; without one the items show their resting titles and do
// nothing. The shortcuts use Ctrl where the original used ⌘; each item shows its own, and the Shortcut below
// it takes the key from the item, so the two never differ.
MenuBar {
    id: bar
    objectName: "appMenuBar"
    property AppMenu commands: null

    // The style's title, with the bar's state put right when a menu closes with the pointer still on its title
    // (Escape): the bar then keeps that title lit and counts its menu as open, so the title stayed lit after the
    // pointer left and the next click on it did nothing. Passing the bar the title's own trigger then closes the
    // menu the way a click on the title does. A title is lit while its menu is open or the pointer is over it.
    delegate: MenuBarItem {
        id: title
        // What had the keyboard focus before the menu opened: the bar's own close puts the focus on the title.
        property Item focusBefore: null
        function settle() {
            if (!title.hovered && !(title.menu && title.menu.visible))
                title.highlighted = false
        }
        // Runs once the close is over: a click on the title closed it through the bar itself, which has put the
        // focus on the title by then and needs nothing more.
        function closedUnderPointer() {
            if (title.activeFocus || (title.menu && title.menu.visible))
                return
            const before = title.focusBefore
            title.triggered()
            if (title.menu && title.menu.visible)
                title.menu.close()
            if (before)
                before.forceActiveFocus()
            settle()
        }
        onHoveredChanged: settle()
        Timer {
            id: afterClose
            interval: 0
            onTriggered: title.closedUnderPointer()
        }
        Connections {
            target: title.menu
            function onAboutToShow() {
                title.focusBefore = title.Window.activeFocusItem
                title.highlighted = true
            }
            function onClosed() {
                if (title.hovered)
                    afterClose.restart()
                title.settle()
            }
        }
    }

    AppMenuPopup {
        title: Qt.application.displayName || "Mivo" /* Qt 6.4 describes QtQml's Qt.application, not QtQuick's with displayName */ // qmllint disable type
        AppMenuItem {
            visible: bar.commands !== null && bar.commands.showsUpdateItem
            height: visible ? implicitHeight : 0
            text: bar.commands ? bar.commands.updateTitle : "Check for Updates…"
            enabled: bar.commands !== null && bar.commands.updateEnabled
            onTriggered: bar.commands.checkForUpdates()
        }
        MenuSeparator {}
        AppMenuItem { id: quitItem; text: "Quit Mivo"; shortcut: "Ctrl+Q"; onTriggered: if (bar.commands) bar.commands.quit() }
    }
    AppMenuPopup {
        title: "File"
        AppMenuItem { id: newItem; text: "New Meeting Link"; shortcut: "Ctrl+N"; onTriggered: if (bar.commands) bar.commands.newMeetingLink() }
        AppMenuItem { id: findItem; text: "Find a Time…"; shortcut: "Ctrl+Shift+T"; onTriggered: if (bar.commands) bar.commands.findTime() }
        AppMenuItem { id: searchItem; text: "Search Meetings…"; shortcut: "Ctrl+K"; onTriggered: if (bar.commands) bar.commands.searchMeetings() }
    }
    AppMenuPopup {
        title: "Meeting"
        AppMenuItem {
            id: recordItem
            text: bar.commands ? bar.commands.recordTitle : "Start Recording"
            shortcut: "Ctrl+Shift+R"
            enabled: bar.commands !== null && bar.commands.recordEnabled
            onTriggered: bar.commands.toggleRecording()
        }
        AppMenuItem { id: prompterItem; text: "Show Teleprompter"; shortcut: "Ctrl+Shift+P"; onTriggered: if (bar.commands) bar.commands.showTeleprompter() }
        AppMenuItem { id: boardItem; text: "Whiteboard"; shortcut: "Ctrl+Shift+W"; onTriggered: if (bar.commands) bar.commands.whiteboard() }
        MenuSeparator {}
        AppMenuItem { id: openItem; text: "Open Current Meeting"; shortcut: "Ctrl+Shift+M"; onTriggered: if (bar.commands) bar.commands.openCurrentMeeting() }
    }

    // The keys work whether or not a menu is open.
    Shortcut { sequence: newItem.shortcut; onActivated: if (bar.commands) bar.commands.newMeetingLink() }
    Shortcut { sequence: findItem.shortcut; onActivated: if (bar.commands) bar.commands.findTime() }
    Shortcut { sequence: searchItem.shortcut; onActivated: if (bar.commands) bar.commands.searchMeetings() }
    Shortcut { sequence: recordItem.shortcut; onActivated: if (bar.commands) bar.commands.toggleRecording() }
    Shortcut { sequence: prompterItem.shortcut; onActivated: if (bar.commands) bar.commands.showTeleprompter() }
    Shortcut { sequence: boardItem.shortcut; onActivated: if (bar.commands) bar.commands.whiteboard() }
    Shortcut { sequence: openItem.shortcut; onActivated: if (bar.commands) bar.commands.openCurrentMeeting() }
    Shortcut { sequence: quitItem.shortcut; onActivated: if (bar.commands) bar.commands.quit() }
}
