import QtQuick
import Mivo.Ui
import Mivo.Window

// The Calendar section: the next two weeks across the user's calendars as an agenda by day. A row opens the
// meeting's workspace; Join shows while the pointer is over it; the options button asks before removing the
// event. With nothing to list: the calendar setup card (without access) and an empty state with "Find a time".
Page {
    id: root
    required property WindowModel model
    title: "Calendar"
    subtitle: "The next two weeks across your calendars"
    trailing: SecondaryButton {
        objectName: "findTimeButton"
        text: "Find a time"
        symbol: "calendar.badge.clock"
        onClicked: page.findTime()
    }

    CalendarPageView {
        id: page
        windowModel: root.model
    }

    Column {
        width: parent.width
        spacing: 24
        visible: page.empty
        // Home's setup card: its calendar extra is how access is asked for here.
        SetupCard {
            objectName: "calendarSetupCard"
            visible: page.showSetupCard && card.shown
            width: parent.width
            appModel: root.model.appModel
        }
        EmptyState {
            objectName: "calendarEmpty"
            visible: page.showEmptyState
            width: parent.width
            symbol: "calendar"
            title: "Nothing in the next two weeks"
            detail: "Meetings from your calendars appear here as soon as they are booked."
            actionTitle: "Find a time"
            onAction: page.findTime()
        }
    }

    CalendarAgenda {
        visible: !page.empty
        x: -12
        y: -20
        width: parent.width + 24
        view: page
    }
}
