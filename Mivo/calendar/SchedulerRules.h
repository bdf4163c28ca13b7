#pragma once
// The rules of the find-a-time scheduler: the opening slot and its rounding, the wrap of start-time edits
// within one day, the clash with the day's meetings, how a typed invitee draft splits, the booking title, the
// time-zone label and the web-mail compose address. Pure functions of their arguments; any thread.
#include "calendar/CalendarMeeting.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <optional>
#include <vector>

namespace SchedulerRules {

struct Slot {
    QDate day;
    int minute = 0;
    bool operator==(const Slot&) const = default;
};

// The quarter hour at or after `after` + `lead` minutes, as minutes of that day, capped at 1425 (23:45).
int nextRoundMinute(const QDateTime& after, int lead);
// The larger of the workday start and the next round minute of today.
int openingMinute(const QDateTime& now, int lead, int workdayStartHour);
// Today at the opening minute while now + lead is still today; otherwise that later day at the later of the
// workday start and that time rounded up to a quarter hour.
Slot openingSlot(const QDateTime& now, int lead, int workdayStartHour);
// The 30 days from `today`.
std::vector<QDate> days(const QDate& today);

// x mod 1440, never negative.
int wrap(int minutes);
int withHour(int minute, int hour, bool keepingMeridiem);
int withMinuteOfHour(int minute, int minuteOfHour);
// The start of `day` plus `minute` minutes.
QDateTime start(const QDate& day, int minute);

// The first meeting, in list order, that is not all-day, not declined and overlaps [start, start + duration).
std::optional<CalendarMeeting> clash(const std::vector<CalendarMeeting>& meetings, const QDateTime& start, int duration);

// The draft cut at commas, spaces, semicolons and line feeds, each piece trimmed and lower-cased, empties dropped.
QStringList draftPieces(const QString& draft);
// The invitees that hold an "@", in order.
QStringList bookable(const QStringList& invitees);
// The typed title when it holds more than spaces and tabs; else a title of the invitees' local parts; else
// "Meeting".
QString bookingTitle(const QString& typed, const QStringList& invitees);

// "<zone name> · GMT+5:30".
QString timeZoneLabel(const QTimeZone& zone, const QDateTime& at);
// "GMT+0", "GMT-5", "GMT+5:30".
QString gmtOffset(int seconds);

// The web-mail compose page that invites `invitees` to a locally booked meeting.
QUrl composeAddress(const QStringList& invitees, const QString& title, const QDateTime& start, const QString& link);

} // namespace SchedulerRules
