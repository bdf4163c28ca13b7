/*
 * Composes the Home header's and menu-bar item's texts from calendar meetings and a `now` the
 * caller supplies, so equal inputs at one `now` describe the same moment. line() does the most: it
 * reduces the upcoming meetings to a sorted pending list, decides whether `next` still counts, and
 * words the result with dayName(), clockTime() and minutesUntil(). countdown() takes a separate
 * path through span(). Both round part minutes up.
 */
#include "window/HomeStatus.h"

#include "base/DateFormat.h"
#include "preferences/DisplayLabels.h"
#include <algorithm>

namespace HomeStatus {
namespace {

// Both moments go to local time before their dates are compared: 23:30 UTC is already the next day
// for a user two hours ahead of UTC.
bool sameDay(const QDateTime& a, const QDateTime& b) { return a.toLocalTime().date() == b.toLocalTime().date(); }
} // namespace

QString greeting(const QDateTime& at, const std::optional<QString>& name)
{
    const int hour = at.toLocalTime().time().hour();
    QString phrase = hour >= 5 && hour <= 11    ? QStringLiteral("Good morning")
                     : hour >= 12 && hour <= 16 ? QStringLiteral("Good afternoon")
                     : hour >= 17               ? QStringLiteral("Good evening")
                                                : QStringLiteral("Hello");
    // Skipping empty parts makes stray spaces harmless: "  Ann Lee" gives "Ann", and a name of
    // spaces alone leaves the phrase without a comma.
    if (name) {
        const QStringList words = name->split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (!words.isEmpty() && !words.first().isEmpty())
            phrase += QStringLiteral(", ") + words.first();
    }
    return phrase;
}

QString clockTime(const QDateTime& at, bool use24Hour)
{
    return DateFormat::timeOfDay(at, use24Hour);
}

QString dayName(const QDateTime& date, const QDateTime& now)
{
    const QDate day = date.toLocalTime().date();
    const QDate today = now.toLocalTime().date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(1))
        return QStringLiteral("Tomorrow");
    // 518,400 seconds are six days. From Monday 10:00, Sunday 09:00 is still "Sun", while Sunday
    // 10:00 already gets its date, so next Monday is never shown by a weekday that could mean
    // today.
    return DateFormat::format(date, now.secsTo(date) < 518'400 ? QStringLiteral("EEE") : QStringLiteral("EEE d MMM"));
}

qint64 minutesUntil(const QDateTime& start, const QDateTime& now) { return (now.secsTo(start) + 59) / 60; }

QString line(const std::optional<CalendarMeeting>& next, const std::vector<CalendarMeeting>& upcoming,
             bool calendarKnown, const QDateTime& now, bool use24Hour)
{
    std::vector<CalendarMeeting> pending;
    // Only the end is compared with `now`, so a meeting already running stays pending and one
    // ending exactly now drops out.
    for (const CalendarMeeting& m : upcoming)
        if (!m.isAllDay && m.myStatus != RSVPStatus::declined && m.end > now)
            pending.push_back(m);
    std::stable_sort(pending.begin(), pending.end(),
                     [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });

    // A next meeting more than 24 hours away is not "next" for a line about the next 24 hours: it is named as
    // the first pending meeting instead.
    if (!next || next->end <= now || now.secsTo(next->start) > 86'400) {
        if (!calendarKnown && pending.empty())
            return DateFormat::format(now, QStringLiteral("EEEE, d MMMM"));
        if (!pending.empty()) {
            const CalendarMeeting& p = pending.front();
            return QStringLiteral("Nothing in the next 24 hours") + Labels::separator + QStringLiteral("Next: ") + p.displayTitle() +
                   QStringLiteral(", ") + dayName(p.start, now) + QLatin1Char(' ') + clockTime(p.start, use24Hour);
        }
        return QStringLiteral("Nothing in the next 24 hours");
    }

    QString text;
    // `next` has not ended here, since the branch above returned for that, so a start that is not
    // ahead means it is running.
    if (next->start <= now) {
        text = QStringLiteral("Now: ") + next->displayTitle() + Labels::separator + QStringLiteral("ends ") + clockTime(next->end, use24Hour);
    } else {
        const qint64 minutes = minutesUntil(next->start, now);
        QString suffix;
        // Tested before the day, so a meeting shortly after midnight reads "in 20 min" and not
        // "tomorrow at". 3,540 seconds give 59 minutes; 3,541 round up to 60 and take a clock
        // time.
        if (minutes < 60)
            suffix = QStringLiteral("in %1 min").arg(minutes);
        else if (sameDay(next->start, now))
            suffix = QStringLiteral("at ") + clockTime(next->start, use24Hour);
        else
            suffix = dayName(next->start, now).toLower() + QStringLiteral(" at ") + clockTime(next->start, use24Hour);
        text = QStringLiteral("Next: ") + next->displayTitle() + QLatin1Char(' ') + suffix;
    }
    // With `next` at 10:00 and others at 10:00, at 14:00 and tomorrow, only the 14:00 one is
    // counted: an equal start is not "more".
    const auto more = std::count_if(pending.begin(), pending.end(), [&](const CalendarMeeting& m) {
        return m.id != next->id && m.start > next->start && sameDay(m.start, now);
    });
    if (more > 0)
        text += Labels::separator + QStringLiteral("%1 more today").arg(more);
    return text;
}

QString span(qint64 seconds)
{
    // 0 seconds still give "1m"; 3,601 seconds round up to 61 minutes, "1h 1m".
    const qint64 minutes = std::max<qint64>(1, (seconds + 59) / 60);
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

std::optional<QString> countdown(const std::optional<CalendarMeeting>& next, const QDateTime& now)
{
    if (!next)
        return std::nullopt;
    if (next->start <= now && now < next->end)
        return span(now.secsTo(next->end)) + QStringLiteral(" left");
    const qint64 ahead = now.secsTo(next->start);
    // The two-hour limit is inclusive, so the longest text is "in 2h". An ended meeting has a
    // negative distance and yields nothing.
    if (ahead > 0 && ahead <= 7200)
        return QStringLiteral("in ") + span(ahead);
    return std::nullopt;
}

} // namespace HomeStatus
