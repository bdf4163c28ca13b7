#include "calendar/CalendarAgenda.h"

#include "calendar/MeetingLink.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace CalendarAgenda {

qint64 wholeSeconds(const QDateTime& at) { return at.toMSecsSinceEpoch() / 1000; }

QStringList fingerprints(const CalendarMeeting& meeting)
{
    const QString minute = QString::number(wholeSeconds(meeting.start) / 60);
    QStringList out{minute + QLatin1Char('|') + meeting.title.toLower()};
    if (meeting.joinURL)
        if (const auto code = MeetingLink::meetCode(meeting.joinURL->toString(QUrl::FullyEncoded)))
            out.append(QStringLiteral("meet:") + *code + QLatin1Char('|') + minute);
    return out;
}

std::vector<CalendarMeeting> merge(const std::vector<CalendarMeeting>& local, const std::vector<CalendarMeeting>& google)
{
    QSet<QString> seen;
    std::vector<CalendarMeeting> out;
    for (const auto* list : {&local, &google})
        for (const CalendarMeeting& m : *list) {
            const QStringList prints = fingerprints(m);
            if (std::any_of(prints.begin(), prints.end(), [&](const QString& p) { return seen.contains(p); }))
                continue;
            for (const QString& p : prints)
                seen.insert(p);
            out.push_back(m);
        }
    std::stable_sort(out.begin(), out.end(), [](const CalendarMeeting& a, const CalendarMeeting& b) { return a.start < b.start; });
    return out;
}

QString removalKey(const QString& title, const QDateTime& start)
{
    return title.toLower() + QLatin1Char('|') + QString::number(wholeSeconds(start));
}

std::optional<CalendarMeeting> next(const std::vector<CalendarMeeting>& meetings, const QDateTime& now)
{
    std::vector<const CalendarMeeting*> soon;
    for (const CalendarMeeting& m : meetings)
        if (!m.isAllDay && m.end > now && m.myStatus != RSVPStatus::declined && m.start < now.addSecs(86'400))
            soon.push_back(&m);
    for (const CalendarMeeting* m : soon)
        if (m->joinURL)
            return *m;
    if (!soon.empty())
        return *soon.front();
    return std::nullopt;
}

QString compact(double seconds)
{
    const qint64 m = std::max<qint64>(1, static_cast<qint64>(std::ceil(seconds / 60.0)));
    if (m <= 59)
        return QString::number(m) + QLatin1Char('m');
    const qint64 h = m / 60, r = m % 60;
    return r == 0 ? QString::number(h) + QLatin1Char('h')
                  : QString::number(h) + QStringLiteral("h ") + QString::number(r) + QLatin1Char('m');
}

std::optional<QString> countdown(const std::optional<CalendarMeeting>& next, const QDateTime& now)
{
    if (!next || next->isAllDay)
        return std::nullopt;
    if (now < next->end && !(now < next->start))
        return compact(static_cast<double>(now.msecsTo(next->end)) / 1000.0) + QStringLiteral(" left");
    if (now < next->start) {
        const double ahead = static_cast<double>(now.msecsTo(next->start)) / 1000.0;
        if (ahead <= 7200.0)
            return QStringLiteral("in ") + compact(ahead);
    }
    return std::nullopt;
}

} // namespace CalendarAgenda
