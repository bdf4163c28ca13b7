#pragma once
// The rules that turn the two calendar sources into one agenda: duplicate fingerprints and the merge, the key
// that hides a removed meeting, the next meeting, and the menu-bar countdown text. Pure functions of their
// arguments; any thread.
#include "calendar/CalendarMeeting.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace CalendarAgenda {

// "<start minute since 1970>|<lower-cased title>", then "meet:<code>|<minute>" when the join link holds a Meet
// code.
QStringList fingerprints(const CalendarMeeting& meeting);
// The desktop meetings, then the Google ones, each dropped when one of its fingerprints was met on a kept
// meeting before; the rest sorted by start (stable: desktop before Google at equal starts).
std::vector<CalendarMeeting> merge(const std::vector<CalendarMeeting>& local, const std::vector<CalendarMeeting>& google);
// "<lower-cased title>|<whole seconds of the start since 1970>".
QString removalKey(const QString& title, const QDateTime& start);

// Of the meetings that are not all-day, not declined, not over and start within 24 h: the first with a join
// link, else the first; none when there are none.
std::optional<CalendarMeeting> next(const std::vector<CalendarMeeting>& meetings, const QDateTime& now);
// Minutes rounded up, at least 1: "25m", "2h", "1h 5m".
QString compact(double seconds);
// "12m left" while the meeting runs, "in 25m" within two hours before it, else none (also for all-day).
std::optional<QString> countdown(const std::optional<CalendarMeeting>& next, const QDateTime& now);

// Whole seconds since 1970, toward zero.
qint64 wholeSeconds(const QDateTime& at);

} // namespace CalendarAgenda
