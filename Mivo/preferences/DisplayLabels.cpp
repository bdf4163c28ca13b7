/*
 * Turns dates, link addresses, lengths and summary progress into short labels. The day labels
 * share dayWord(), which compares local calendar days against the "now" the caller passes. The
 * clock flag is the one piece of changing state: it fills from the stored settings on first use
 * and is replaced through its setter.
 */
#include "preferences/DisplayLabels.h"

#include "base/DateFormat.h"
#include "preferences/Settings.h"

#include <cmath>
#include <limits>

namespace {

// Empty means "not read yet", which differs from false. No lock guards it.
std::optional<bool> g_use24Hour;

bool sameDay(const QDateTime& a, const QDateTime& b) { return a.toLocalTime().date() == b.toLocalTime().date(); }
// Adds a calendar day rather than 24 hours, so a day with a clock change still counts as one.
bool isTomorrow(const QDateTime& d, const QDateTime& now) { return d.toLocalTime().date() == now.toLocalTime().date().addDays(1); }
bool isYesterday(const QDateTime& d, const QDateTime& now) { return d.toLocalTime().date() == now.toLocalTime().date().addDays(-1); }

// Callers fill this by position, as in {true, false}, so swapping the fields would swap the words
// without an error.
struct DayWords {
    bool tomorrow;
    bool yesterday;
};

// "Today", then "Tomorrow" / "Yesterday" where the label uses them, else the date in `pattern`.
QString dayWord(const QDateTime& date, const QDateTime& now, DayWords words, const QString& pattern)
{
    if (sameDay(date, now))
        return QStringLiteral("Today");
    if (words.tomorrow && isTomorrow(date, now))
        return QStringLiteral("Tomorrow");
    if (words.yesterday && isYesterday(date, now))
        return QStringLiteral("Yesterday");
    return DateFormat::format(date, pattern);
}

} // namespace

namespace Clock {

bool use24Hour()
{
    // The load can run the settings migration and its save; an earlier setUse24Hour() spares it.
    if (!g_use24Hour)
        g_use24Hour = Settings::load().use24HourTime;
    return *g_use24Hour;
}

void setUse24Hour(bool value) { g_use24Hour = value; }

} // namespace Clock

QString SummaryProgress::label() const
{
    // A part past the count means joining: part 6 of 5. This test comes first, so part 2 of 1 also
    // reads as joining.
    if (parts < part)
        return QStringLiteral("Putting the parts together…");
    if (parts < 2)
        return QStringLiteral("Writing the summary…");
    return QStringLiteral("Writing part %1 of %2…").arg(part).arg(parts);
}

namespace Labels {

QString platform(const std::optional<QUrl>& joinAddress)
{
    if (!joinAddress)
        return QStringLiteral("In person");
    const QString host = joinAddress->host();
    if (host.isEmpty())
        return QStringLiteral("In person");
    // Matches part of the host, so us02web.zoom.us reads as "Zoom".
    if (host.contains(QLatin1String("meet.google")))
        return QStringLiteral("Google Meet");
    if (host.contains(QLatin1String("zoom")))
        return QStringLiteral("Zoom");
    if (host.contains(QLatin1String("teams")))
        return QStringLiteral("Teams");
    return QStringLiteral("Video call");
}

QString platformOfLink(const QString& linkText)
{
    if (linkText.isEmpty())
        return QStringLiteral("In person");
    // Strict mode refuses a malformed link, where the default mode would try to repair it.
    const QUrl url(linkText, QUrl::StrictMode);
    if (!url.isValid())
        return QStringLiteral("In person");
    return platform(url);
}

QString calendarDay(const QDateTime& date, const QDateTime& now)
{
    return dayWord(date, now, {true, false}, QStringLiteral("EEEE"));
}

QString calendarMeetingDay(const QDateTime& start, const QDateTime& now)
{
    return dayWord(start, now, {true, false}, QStringLiteral("EEE d MMM"));
}

QString meetingTime(const std::optional<QDateTime>& start)
{
    if (!start)
        return {};
    return DateFormat::timeOfDay(*start, Clock::use24Hour());
}

QString meetingDay(const std::optional<QDateTime>& start, const QDateTime& created, const QDateTime& now)
{
    if (!start)
        return relativeCreated(created, now);
    return dayWord(*start, now, {true, true}, QStringLiteral("EEE d MMM"));
}

QString relativeCreated(const QDateTime& created, const QDateTime& now)
{
    const double s = (now.toMSecsSinceEpoch() - created.toMSecsSinceEpoch()) / 1000.0;
    // 3599 s gives "59m ago". Anything under a minute, or a creation time after `now`, gives "1m
    // ago".
    if (s < 3600) {
        const auto minutes = static_cast<int64_t>(std::trunc(s / 60));
        return QString::number(std::max<int64_t>(1, minutes)) + QStringLiteral("m ago");
    }
    // Comes after the minutes test: 23:50 seen at 00:20 reads "30m ago", but seen at 01:00 it
    // reads "Yesterday".
    if (sameDay(created, now))
        return QString::number(static_cast<int64_t>(std::trunc(s / 3600))) + QStringLiteral("h ago");
    if (isYesterday(created, now))
        return QStringLiteral("Yesterday");
    return DateFormat::format(created, QStringLiteral("d MMM"));
}

QDateTime recordedAt(bool isTake, const std::optional<QDateTime>& start, const QDateTime& created)
{
    if (isTake)
        return created;
    return start ? *start : created;
}

QString recordedDay(const QDateTime& recorded, const QDateTime& now)
{
    return dayWord(recorded, now, {false, true}, QStringLiteral("EEE d MMM"));
}

std::optional<QString> optionalDuration(double seconds)
{
    // Negated because comparisons with NaN are false: `seconds < 1` would let NaN through.
    if (!(seconds >= 1))
        return std::nullopt;
    return duration(seconds);
}

QString duration(double seconds)
{
    // Callers pass finite, non-negative lengths; anything else reads as no time at all.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e15)
        seconds = 0;
    // Rounds down, so 119 s shows "1 min". The bound above keeps the cast within int64_t.
    const auto m = static_cast<int64_t>(std::trunc(seconds / 60));
    if (m < 1)
        return QString::number(static_cast<int64_t>(std::trunc(seconds))) + QLatin1Char('s');
    // 5400 s is 90 minutes, giving h = 1, r = 30 and "1h 30m"; 7200 s leaves r = 0 and gives "2h".
    if (m > 59) {
        const int64_t h = m / 60;
        const int64_t r = m % 60;
        if (r != 0)
            return QStringLiteral("%1h %2m").arg(h).arg(r);
        return QString::number(h) + QLatin1Char('h');
    }
    return QString::number(m) + QStringLiteral(" min");
}

} // namespace Labels
