#pragma once
// A realistic desktop calendar for the window bench: the built-in local calendar of the session's calendar
// services gets `events` events around now (one in ten a repeating series, the rest single meetings from
// a month before to a month after, most with attendees and a join link), so a launch reads and expands a
// working week's worth of occurrences as a user's does.
#include <QDateTime>
#include <QString>

namespace benchcalendar {
// Adds the events unless the calendar already holds them (a second run in the same session); returns the
// number the calendar holds afterwards, or -1 with `error` set when the calendar services do not answer.
int seed(int events, const QDateTime& now, QString& error);
} // namespace benchcalendar
