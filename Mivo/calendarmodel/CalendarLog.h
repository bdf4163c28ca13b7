#pragma once
// The log areas of the calendars and scheduling ("calendar: ", "google: ", "store: ", "invite: ", "menubar: ",
// "schedule: ", "tab: ", "open: "). Any thread.
#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCalendar)
Q_DECLARE_LOGGING_CATEGORY(lcCalendarGoogle)
Q_DECLARE_LOGGING_CATEGORY(lcCalendarStore)
Q_DECLARE_LOGGING_CATEGORY(lcInvite)
Q_DECLARE_LOGGING_CATEGORY(lcMenubar)
Q_DECLARE_LOGGING_CATEGORY(lcSchedule)
Q_DECLARE_LOGGING_CATEGORY(lcTab)
Q_DECLARE_LOGGING_CATEGORY(lcOpen)
