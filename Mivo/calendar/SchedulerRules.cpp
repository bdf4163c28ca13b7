#include "calendar/SchedulerRules.h"

#include "calendar/InvitationText.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrlQuery>
#include <algorithm>
#include <cstdlib>

namespace SchedulerRules {

int nextRoundMinute(const QDateTime& after, int lead)
{
    const QDateTime t = after.addSecs(static_cast<qint64>(lead) * 60);
    const int m = t.time().hour() * 60 + t.time().minute();
    const int q = (m + 14) / 15;
    return q < 95 ? q * 15 : 1425;
}

int openingMinute(const QDateTime& now, int lead, int workdayStartHour)
{
    return std::max(workdayStartHour * 60, nextRoundMinute(now, lead));
}

Slot openingSlot(const QDateTime& now, int lead, int workdayStartHour)
{
    const QDateTime earliest = now.addSecs(static_cast<qint64>(lead) * 60);
    if (earliest.date() == now.date())
        return {now.date(), openingMinute(now, lead, workdayStartHour)};
    int m = earliest.time().hour() * 60 + earliest.time().minute();
    m = (m + 14) / 15 * 15;
    return {earliest.date(), std::max(workdayStartHour * 60, m)};
}

std::vector<QDate> days(const QDate& today)
{
    std::vector<QDate> out;
    for (int i = 0; i < 30; ++i)
        if (const QDate d = today.addDays(i); d.isValid())
            out.push_back(d);
    return out;
}

int wrap(int minutes)
{
    const int r = minutes % 1440;
    return r < 0 ? r + 1440 : r;
}

int withHour(int minute, int hour, bool keepingMeridiem)
{
    if (keepingMeridiem)
        hour = hour % 12 + (minute >= 720 ? 12 : 0);
    hour = std::clamp(hour, 0, 23);
    return minute % 60 + hour * 60;
}

int withMinuteOfHour(int minute, int minuteOfHour)
{
    return minute / 60 * 60 + std::clamp(minuteOfHour, 0, 59);
}

QDateTime start(const QDate& day, int minute) { return day.startOfDay().addSecs(static_cast<qint64>(minute) * 60); }

std::optional<CalendarMeeting> clash(const std::vector<CalendarMeeting>& meetings, const QDateTime& start, int duration)
{
    const QDateTime end = start.addSecs(static_cast<qint64>(duration) * 60);
    for (const CalendarMeeting& m : meetings)
        if (!m.isAllDay && m.myStatus != RSVPStatus::declined && m.start < end && start < m.end)
            return m;
    return std::nullopt;
}

QStringList draftPieces(const QString& draft)
{
    static const QRegularExpression separators(QStringLiteral("[, ;\\n]"));
    QStringList out;
    for (const QString& piece : draft.split(separators, Qt::SkipEmptyParts)) {
        const QString p = InvitationText::trimSpacesAndTabs(piece).toLower();
        if (!p.isEmpty())
            out.append(p);
    }
    return out;
}

QStringList bookable(const QStringList& invitees)
{
    QStringList out;
    for (const QString& i : invitees)
        if (i.contains(QLatin1Char('@')))
            out.append(i);
    return out;
}

QString bookingTitle(const QString& typed, const QStringList& invitees)
{
    if (!InvitationText::trimSpacesAndTabs(typed).isEmpty())
        return typed;
    if (invitees.isEmpty())
        return QStringLiteral("Meeting");
    QStringList names;
    for (const QString& i : invitees)
        names.append(i.section(QLatin1Char('@'), 0, 0));
    return CalendarMeeting::titleWithPeople(names);
}

QString gmtOffset(int seconds)
{
    const int a = std::abs(seconds);
    QString text = QStringLiteral("GMT") + (seconds >= 0 ? QLatin1Char('+') : QLatin1Char('-')) + QString::number(a / 3600);
    if (const int mm = a % 3600 / 60; mm != 0)
        text += QLatin1Char(':') + QStringLiteral("%1").arg(mm, 2, 10, QLatin1Char('0'));
    return text;
}

QString timeZoneLabel(const QTimeZone& zone, const QDateTime& at)
{
    QString name = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale());
    if (name.isEmpty())
        name = QString::fromUtf8(zone.id());
    return name + QStringLiteral(" · ") + gmtOffset(zone.offsetFromUtc(at));
}

QUrl composeAddress(const QStringList& invitees, const QString& title, const QDateTime& start, const QString& link)
{
    const QString when = QLocale().toString(start, QStringLiteral("dddd d MMMM 'at' HH:mm"));
    const QString body = QStringLiteral("Hi,\n\n") + title + QStringLiteral(" — ") + when + QStringLiteral(".\n\nJoin here: ") +
                         link + QStringLiteral("\n\nThanks!");
    QUrl url(QStringLiteral("https://mail.google.com/mail/"));
    QUrlQuery q;
    const auto add = [&q](const QString& k, const QString& v) {
        q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
    };
    add(QStringLiteral("view"), QStringLiteral("cm"));
    add(QStringLiteral("fs"), QStringLiteral("1"));
    add(QStringLiteral("to"), invitees.join(QLatin1Char(',')));
    add(QStringLiteral("su"), title);
    add(QStringLiteral("body"), body);
    url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
    return url;
}

} // namespace SchedulerRules
