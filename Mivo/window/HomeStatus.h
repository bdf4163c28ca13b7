#pragma once
#include "calendar/CalendarMeeting.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

// The texts of the Home page's header and of the menu-bar item, as pure functions of their inputs: the
// greeting, the one-line status of the next 24 hours, short day names, clock times and the countdown.
// Dates are read in the user's time zone; the clock pattern follows the 24-hour flag passed in.
//
// Thread rule: any thread (no state).
namespace HomeStatus {

// "Good morning" (5-11), "Good afternoon" (12-16), "Good evening" (17-23), "Hello" (0-4), followed by ", " and
// the first word of `name` when it has one.
[[nodiscard]] QString greeting(const QDateTime& at, const std::optional<QString>& name);

// "HH:mm" with the 24-hour clock, else "h:mm a", in the user's locale.
[[nodiscard]] QString clockTime(const QDateTime& at, bool use24Hour);

// "Today", "Tomorrow" (the next calendar day), else "EEE" within six days of `now`, else "EEE d MMM".
[[nodiscard]] QString dayName(const QDateTime& date, const QDateTime& now);

// The status line under the greeting. `next` that has already ended, or starts more than 24 hours from now,
// counts as none; all-day and declined
// meetings are never named or counted; without calendar access and with nothing pending the line is the date
// alone, so Home never claims a free day it cannot know about.
[[nodiscard]] QString line(const std::optional<CalendarMeeting>& next, const std::vector<CalendarMeeting>& upcoming,
                           bool calendarKnown, const QDateTime& now, bool use24Hour);

// Whole minutes until `start`, rounded up (a meeting 10.5 minutes away is 11 minutes away).
[[nodiscard]] qint64 minutesUntil(const QDateTime& start, const QDateTime& now);

// The menu-bar countdown: "in 12m" while the meeting starts within two hours, "25m left" while it runs, none
// otherwise. Spans are whole minutes rounded up, at least 1: "12m", "1h 5m", "2h".
[[nodiscard]] std::optional<QString> countdown(const std::optional<CalendarMeeting>& next, const QDateTime& now);
[[nodiscard]] QString span(qint64 seconds);

} // namespace HomeStatus
