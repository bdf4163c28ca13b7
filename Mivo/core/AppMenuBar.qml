import QtQuick
import QtQuick.Controls
import Mivo.Core

// The application's commands in the main window (there is no global menu bar here). Runs them on `commands`
// (core/AppMenu.h), which the main window hands down; without one the items show their resting titles and do
// nothing. The shortcuts use Ctrl where the original used ⌘.
MenuBar {
    id: bar
    property AppMenu commands: null

    Menu {
        title: Qt.application.displayName || "Mivo" /* Qt 6.4 describes QtQml's Qt.application, not QtQuick's with displayName */ // qmllint disable type
        MenuItem {
            visible: bar.commands !== null && bar.commands.showsUpdateItem
            height: visible ? implicitHeight : 0
            text: bar.commands ? bar.commands.updateTitle : "Check for Updates…"
            enabled: bar.commands !== null && bar.commands.updateEnabled
            onTriggered: bar.commands.checkForUpdates()
        }
        MenuSeparator {}
        MenuItem { text: "Quit Mivo"; onTriggered: if (bar.commands) bar.commands.quit() }
    }
    Menu {
        title: "File"
        MenuItem { text: "New Meeting Link"; onTriggered: if (bar.commands) bar.commands.newMeetingLink() }
        MenuItem { text: "Find a Time…"; onTriggered: if (bar.commands) bar.commands.findTime() }
        MenuItem { text: "Search Meetings…"; onTriggered: if (bar.commands) bar.commands.searchMeetings() }
    }
    Menu {
        title: "Meeting"
        MenuItem {
            text: bar.commands ? bar.commands.recordTitle : "Start Recording"
            enabled: bar.commands !== null && bar.commands.recordEnabled
            onTriggered: bar.commands.toggleRecording()
        }
        MenuItem { text: "Show Teleprompter"; onTriggered: if (bar.commands) bar.commands.showTeleprompter() }
        MenuItem { text: "Whiteboard"; onTriggered: if (bar.commands) bar.commands.whiteboard() }
        MenuSeparator {}
        MenuItem { text: "Open Current Meeting"; onTriggered: if (bar.commands) bar.commands.openCurrentMeeting() }
    }

    // The keys work whether or not a menu is open.
    Shortcut { sequence: "Ctrl+N"; onActivated: if (bar.commands) bar.commands.newMeetingLink() }
    Shortcut { sequence: "Ctrl+Shift+T"; onActivated: if (bar.commands) bar.commands.findTime() }
    Shortcut { sequence: "Ctrl+K"; onActivated: if (bar.commands) bar.commands.searchMeetings() }
    Shortcut { sequence: "Ctrl+Shift+R"; onActivated: if (bar.commands) bar.commands.toggleRecording() }
    Shortcut { sequence: "Ctrl+Shift+P"; onActivated: if (bar.commands) bar.commands.showTeleprompter() }
    Shortcut { sequence: "Ctrl+Shift+W"; onActivated: if (bar.commands) bar.commands.whiteboard() }
    Shortcut { sequence: "Ctrl+Shift+M"; onActivated: if (bar.commands) bar.commands.openCurrentMeeting() }
    Shortcut { sequence: "Ctrl+Q"; onActivated: if (bar.commands) bar.commands.quit() }
}
