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
        Rectangle {
            objectName: "calendarSetupCard"
            visible: page.showSetupCard
            width: parent.width
            height: 76
            radius: 12
            color: Env.colors.surface
            border.width: 1
            border.color: Env.colors.line
            Column {
                x: 18
                anchors.verticalCenter: parent.verticalCenter
                spacing: 3
                Text { textFormat: Text.PlainText; text: "Connect your calendars"; font: Theme.bodyStrong; color: Env.colors.ink }
                Text { textFormat: Text.PlainText; text: "Mivo reads your meetings to get you ready for each one."; font: Theme.caption; color: Env.colors.muted }
            }
            PrimaryButton {
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                text: "Allow"
                onClicked: page.requestAccess()
            }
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
