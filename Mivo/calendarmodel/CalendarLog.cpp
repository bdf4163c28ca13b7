/*
 * Defines the log categories declared in the header, with info as the lowest level on by default,
 * so debug lines need a logging rule.
 */
#include "calendarmodel/CalendarLog.h"

Q_LOGGING_CATEGORY(lcCalendar, "mivo.calendar", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCalendarGoogle, "mivo.google", QtInfoMsg)
Q_LOGGING_CATEGORY(lcCalendarStore, "mivo.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInvite, "mivo.invite", QtInfoMsg)
Q_LOGGING_CATEGORY(lcMenubar, "mivo.menubar", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSchedule, "mivo.schedule", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTab, "mivo.tab", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOpen, "mivo.open", QtInfoMsg)
