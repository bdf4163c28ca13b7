#include "devtools/CalendarDuplicateChecks.h"

#include "calendar/CalendarAgenda.h"
#include "devtools/CheckRunner.h"

namespace CalendarDuplicateChecks {

namespace {

const QDateTime T = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
const QString sampleLink = QStringLiteral("https://meet.google.com/abc-defg-hij");

CalendarMeeting meeting(const QString& id, const QString& title, qint64 from, qint64 to, bool withLink,
                        CalendarMeetingSource source = CalendarMeetingSource::eventKit)
{
    CalendarMeeting m;
    m.id = id;
    m.title = title;
    m.start = T.addSecs(from);
    m.end = T.addSecs(to);
    if (withLink)
        m.joinURL = QUrl(sampleLink);
    m.myStatus = RSVPStatus::accepted;
    m.source = source;
    return m;
}

QStringList ids(const std::vector<CalendarMeeting>& meetings)
{
    QStringList out;
    for (const CalendarMeeting& m : meetings)
        out << m.id;
    return out;
}

} // namespace

void run()
{
    const auto google = CalendarMeetingSource::google;
    const std::vector<CalendarMeeting> twoCalendars = CalendarAgenda::merge(
        {meeting(QStringLiteral("outlook"), QStringLiteral("Weekly sync"), 0, 1800, false),
         meeting(QStringLiteral("icloud"), QStringLiteral("Weekly sync"), 0, 1800, false),
         meeting(QStringLiteral("other"), QStringLiteral("Design review"), 3600, 5400, false)},
        {meeting(QStringLiteral("g1"), QStringLiteral("Weekly sync"), 0, 1800, false, google),
         meeting(QStringLiteral("g2"), QStringLiteral("Design review"), 3600, 5400, false, google)});
    MIVO_CHECK(ids(twoCalendars) == (QStringList{QStringLiteral("outlook"), QStringLiteral("other")}),
               "The same meeting in two desktop calendars shows once");

    MIVO_CHECK(CalendarAgenda::merge({meeting(QStringLiteral("a"), QStringLiteral("Call"), 0, 1800, true),
                                      meeting(QStringLiteral("b"), QStringLiteral("Call with Priya"), 0, 1800, true)},
                                     {})
                       .size() == 1,
               "One Meet link at one time is one meeting, even with different titles");

    MIVO_CHECK(CalendarAgenda::merge({meeting(QStringLiteral("x"), QStringLiteral("Standup"), 0, 1800, false),
                                      meeting(QStringLiteral("y"), QStringLiteral("Standup"), 1800, 3600, false)},
                                     {})
                       .size() == 2,
               "The same title at a different time is a different meeting");

    std::vector<CalendarMeeting> weeks;
    for (int i = 0; i < 3; ++i)
        weeks.push_back(meeting(QStringLiteral("w%1").arg(i), QStringLiteral("Standup"), i * 604'800LL,
                                i * 604'800LL + 1800, true));
    MIVO_CHECK(CalendarAgenda::merge(weeks, {}).size() == 3,
               "Each week of a recurring meeting stays, though its Meet link repeats");
}

void registerGroup() { CheckRunner::addGroup({118, QStringLiteral("calendar duplicates"), &run}); }

} // namespace CalendarDuplicateChecks
