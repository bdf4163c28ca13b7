// The desktop calendar service against Evolution Data Server on the test session's private bus, with the
// built-in local calendar made from tests/calendar/fixtures/desktop-calendar.ics.
#include "calendar/CalendarService.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "platform/DesktopCalendar.h"
#include "support/CalendarReads.h"
#include "support/SpinUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/types.h>

namespace {

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QString at(const QString& uid, const char* originalStart)
{
    return uid + QLatin1Char('@') + QString::number(utc(originalStart).toSecsSinceEpoch());
}

// The session's calendar factory and the backend processes it started; none when it is not on the bus.
std::vector<pid_t> calendarServiceProcesses()
{
    const QString name = QStringLiteral("org.gnome.evolution.dataserver.Calendar8");
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
    if (!pid.isValid())
        return {};
    std::vector<pid_t> out{static_cast<pid_t>(pid.value())};
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/%1/task").arg(pid.value())).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(task.filePath() + QStringLiteral("/children"));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray& child : children.readAll().split(' '))
                if (child.trimmed().toInt() > 0)
                    out.push_back(static_cast<pid_t>(child.trimmed().toInt()));
    }
    return out;
}

class DesktopCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
            GTEST_SKIP() << "needs the calendar services of scripts/test-session";
        store = std::make_unique<EdsCalendar>();
        ASSERT_EQ(store->access(), DesktopCalendar::Access::fullAccess);
        // The calendars open in the background.
        ASSERT_TRUE(spinUntil([this] { return !store->opening(); }, 10'000));
        service = std::make_unique<CalendarService>(*store);
    }
    // The next two weeks' meetings as the calendar model reads them (in the background).
    std::vector<CalendarMeeting> upcomingWeek()
    {
        std::optional<std::vector<CalendarMeeting>> week;
        service->readUpcomingMeetings(336, 200, [&week](std::vector<CalendarMeeting> read) { week = std::move(read); });
        EXPECT_TRUE(spinUntil([&week] { return week.has_value(); }, 10'000));
        return week.value_or(std::vector<CalendarMeeting>{});
    }
    // The event of a Meet link, as the meetings' enrichment reads it (in the background).
    std::optional<DesktopEvent> eventOf(const QString& meetURL, const QDateTime& near)
    {
        std::optional<std::optional<DesktopEvent>> found;
        service->readEvent(meetURL, near, [&found](std::optional<DesktopEvent> read) { found = std::move(read); });
        EXPECT_TRUE(spinUntil([&found] { return found.has_value(); }, 10'000));
        return found.value_or(std::nullopt);
    }
    ScopedVirtualTime time;
    std::unique_ptr<EdsCalendar> store;
    std::unique_ptr<CalendarService> service;
};

} // namespace

TEST_F(DesktopCalendarTest, UpcomingMeetingsOfTheFixtureWeek)
{
    time.clock.setNow(utc("2030-03-04T08:00:00Z"));
    const std::vector<CalendarMeeting> week = upcomingWeek();
    QStringList ids;
    for (const CalendarMeeting& m : week)
        ids << m.id;
    // Declined, all-day and cancelled events are left out; the removed occurrence is gone; the moved one keeps
    // the identity of its original date; the April series lies outside the two weeks.
    EXPECT_EQ(ids, (QStringList{QStringLiteral("one-off-1"), at(QStringLiteral("standup-1"), "2030-03-05T09:00:00Z"),
                                at(QStringLiteral("standup-1"), "2030-03-06T09:00:00Z"), QStringLiteral("partner-1"),
                                at(QStringLiteral("standup-1"), "2030-03-08T09:00:00Z"),
                                at(QStringLiteral("standup-1"), "2030-03-09T09:00:00Z")}));
    ASSERT_EQ(week.size(), 6u);

    const CalendarMeeting& review = week[0];
    EXPECT_EQ(review.title, QStringLiteral("Design review"));
    EXPECT_EQ(review.start, utc("2030-03-04T10:00:00Z"));
    EXPECT_EQ(review.end, utc("2030-03-04T10:30:00Z"));
    ASSERT_EQ(review.attendees.size(), 1u); // the user is never among them
    EXPECT_EQ(review.attendees[0], (Attendee{QStringLiteral("Ana Lima"), QStringLiteral("ana@example.com")}));
    EXPECT_EQ(review.myStatus, RSVPStatus::accepted);
    EXPECT_FALSE(review.organizer.has_value());
    EXPECT_FALSE(review.isInvitation());
    EXPECT_EQ(review.source, CalendarMeetingSource::eventKit);
    EXPECT_TRUE(review.colorHex.has_value()); // the local calendar's colour

    const CalendarMeeting& partner = week[3];
    ASSERT_TRUE(partner.joinURL.has_value());
    EXPECT_EQ(partner.joinURL->toString(), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(partner.myStatus, RSVPStatus::pending);
    ASSERT_TRUE(partner.organizer.has_value());
    EXPECT_EQ(partner.organizer->email, QStringLiteral("carol@example.com"));
    EXPECT_TRUE(partner.isInvitation());

    EXPECT_EQ(week[4].start, utc("2030-03-08T09:01:00Z"));
    EXPECT_EQ(week[1].myStatus, RSVPStatus::none);

    // The whole-day read keeps the all-day and declined events and drops only the cancelled one.
    QStringList titles;
    for (const CalendarMeeting& m : readMeetingsNow(*service, utc("2030-03-05T00:00:00Z"), utc("2030-03-07T00:00:00Z")))
        titles << m.title + (m.isAllDay ? QStringLiteral(" (all day)") : QString());
    EXPECT_TRUE(titles.contains(QStringLiteral("Vendor pitch")));
    EXPECT_TRUE(titles.contains(QStringLiteral("Offsite (all day)")));
    EXPECT_FALSE(titles.contains(QStringLiteral("Cancelled chat")));
}

// A calendar opens in steps, each an answer of the calendar service (the connection, then its view): a store
// gone at any of them leaves nothing that answers into it, and a store made again reads every event.
TEST_F(DesktopCalendarTest, AStoreGoneWhileItsCalendarsOpenLeavesNothingBehind)
{
    const auto count = [](DesktopCalendar& calendar) {
        return readEventsNow(calendar, utc("2030-03-04T00:00:00Z"), utc("2030-03-10T00:00:00Z")).size();
    };
    const std::size_t expected = count(*store);
    ASSERT_GT(expected, 0u);
    for (const int passes : {0, 1, 2, 3, 5, 8, 13, 21, 34}) {
        SCOPED_TRACE(passes);
        auto early = std::make_unique<EdsCalendar>();
        for (int i = 0; i < passes && early->opening(); ++i)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        early.reset();
        // Whatever the service still sends the gone store arrives in these passes.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    auto again = std::make_unique<EdsCalendar>();
    ASSERT_TRUE(spinUntil([&] { return !again->opening(); }, 10'000));
    EXPECT_EQ(count(*again), expected);
}

// A calendar whose opening fails ends its opening all the same: the store says so with a change, so whoever
// waited for the calendars to open reads them again instead of waiting for good.
TEST_F(DesktopCalendarTest, ACalendarThatFailsToOpenIsReportedAsAChange)
{
    int changed = 0;
    QObject::connect(store.get(), &DesktopCalendar::changed, [&changed] { ++changed; });
    const std::size_t before = readEventsNow(*store, utc("2030-03-04T00:00:00Z"), utc("2030-03-10T00:00:00Z")).size();
    store->calendarOpened(QStringLiteral("no-such-calendar"), QString(), QStringLiteral("Gone"), nullptr, nullptr);
    EXPECT_TRUE(spinUntil([&] { return changed > 0; }, 5'000)) << "the failed opening was not reported";
    EXPECT_FALSE(store->opening());
    EXPECT_EQ(readEventsNow(*store, utc("2030-03-04T00:00:00Z"), utc("2030-03-10T00:00:00Z")).size(), before);
}

// A read of a range gives the occurrences of a wide read that overlap it (repeating events expanded, the range
// half-open), on this thread; a store gone before the answer never answers.
TEST_F(DesktopCalendarTest, AReadOfARangeGivesTheWideReadsOccurrencesWithinIt)
{
    const std::vector<std::pair<const char*, const char*>> ranges{
        {"2030-03-04T00:00:00Z", "2030-03-10T00:00:00Z"}, // the fixture week, a weekly series among it
        {"2030-03-01T00:00:00Z", "2030-04-30T00:00:00Z"}, // two months of the series
        {"2030-03-04T10:00:00Z", "2030-03-04T10:00:01Z"}, // one second inside a meeting
        {"2031-01-01T00:00:00Z", "2031-01-02T00:00:00Z"}, // a day with nothing
    };
    const auto key = [](std::vector<DesktopEvent> events) {
        QStringList keys;
        for (const DesktopEvent& e : events)
            keys << e.identifier + QLatin1Char('@') + e.start.toString(Qt::ISODate) + QLatin1Char('|') + e.title.value_or(QString())
                        + QLatin1Char('|') + QString::number(e.participants.size());
        keys.sort();
        return keys;
    };
    // The wide read's occurrences overlapping [from, to).
    const auto wideWithin = [&](const char* from, const char* to) {
        std::vector<DesktopEvent> within =
            readEventsNow(*store, utc("2030-01-01T00:00:00Z"), utc("2031-06-01T00:00:00Z"));
        std::erase_if(within, [&](const DesktopEvent& e) {
            return !(e.start < utc(to)) || !(e.end > utc(from) || e.start >= utc(from));
        });
        return key(std::move(within));
    };
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(from);
        // Other tests share the session's calendar and may change it meanwhile (one removes an April
        // occurrence): a range is compared when the wide read gives the same before and after its read.
        bool compared = false;
        for (int attempt = 0; attempt < 5 && !compared; ++attempt) {
            const QStringList before = wideWithin(from, to);
            std::optional<QStringList> background;
            Qt::HANDLE answeredOn = nullptr;
            store->readEvents(utc(from), utc(to), [&](std::vector<DesktopEvent> events) {
                answeredOn = QThread::currentThreadId();
                background = key(std::move(events));
            });
            ASSERT_TRUE(spinUntil([&] { return background.has_value(); }, 10'000));
            if (wideWithin(from, to) != before)
                continue;
            compared = true;
            EXPECT_EQ(*background, before);
            EXPECT_EQ(answeredOn, QThread::currentThreadId());
        }
        EXPECT_TRUE(compared) << "the calendar kept changing under the read";
    }
    EXPECT_FALSE(key(readEventsNow(*store, utc("2030-03-01T00:00:00Z"), utc("2030-04-30T00:00:00Z"))).isEmpty());

    bool answered = false;
    store->readEvents(utc("2030-03-01T00:00:00Z"), utc("2030-04-30T00:00:00Z"),
                      [&answered](std::vector<DesktopEvent>) { answered = true; });
    store.reset();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(answered) << "a gone store answered";
}

TEST_F(DesktopCalendarTest, AMovedOccurrenceRefusesRemoval)
{
    time.clock.setNow(utc("2030-03-04T08:00:00Z"));
    // The list showed 09:00; the occurrence now starts a minute later.
    EXPECT_EQ(removeEventNow(*service, at(QStringLiteral("standup-1"), "2030-03-08T09:00:00Z"), utc("2030-03-08T09:00:00Z")),
              QStringLiteral("This calendar event changed. Refresh the calendar and try again."))
        << "removed a moved occurrence";
    // An identity nobody has is refused the same way, and nothing was removed.
    EXPECT_EQ(removeEventNow(*service, QStringLiteral("nobody-1"), utc("2030-03-08T09:00:00Z")),
              QStringLiteral("This calendar event changed. Refresh the calendar and try again."));
    EXPECT_EQ(readMeetingsNow(*service, utc("2030-03-08T00:00:00Z"), utc("2030-03-09T00:00:00Z")).size(), 1u);
}

TEST_F(DesktopCalendarTest, RemovingOneOccurrenceKeepsTheOthersAndIsReported)
{
    time.clock.setNow(utc("2030-03-25T08:00:00Z"));
    const auto april = [this] {
        QStringList ids;
        for (const CalendarMeeting& m : readMeetingsNow(*service, utc("2030-03-31T00:00:00Z"), utc("2030-04-30T00:00:00Z")))
            ids << m.id;
        return ids;
    };
    ASSERT_EQ(april().size(), 3);
    int changed = 0;
    QObject::connect(store.get(), &DesktopCalendar::changed, [&changed] { ++changed; });
    EXPECT_EQ(removeEventNow(*service, at(QStringLiteral("removable-1"), "2030-04-08T10:00:00Z"), utc("2030-04-08T10:00:00Z")),
              std::nullopt);
    store->reset();
    EXPECT_EQ(april(), (QStringList{at(QStringLiteral("removable-1"), "2030-04-01T10:00:00Z"),
                                    at(QStringLiteral("removable-1"), "2030-04-15T10:00:00Z")}));
    // The client view tells of the change.
    EXPECT_TRUE(spinUntil([&] { return changed > 0; }, 10'000));
}

TEST_F(DesktopCalendarTest, SavesANewEventIntoTheDefaultCalendar)
{
    NewDesktopEvent e;
    e.title = QStringLiteral("Booked <b>call</b>");
    e.start = utc("2030-05-02T13:00:00Z");
    e.end = utc("2030-05-02T13:30:00Z");
    e.notes = QStringLiteral("Join: https://meet.google.com/xyz-abcd-efg");
    e.url = QStringLiteral("https://meet.google.com/xyz-abcd-efg");
    const QString id = store->save(e);
    EXPECT_FALSE(id.isEmpty());
    const std::vector<CalendarMeeting> day = readMeetingsNow(*service, utc("2030-05-02T00:00:00Z"), utc("2030-05-03T00:00:00Z"));
    ASSERT_EQ(day.size(), 1u);
    EXPECT_EQ(day[0].id, id);
    EXPECT_EQ(day[0].title, e.title);
    EXPECT_EQ(day[0].start, e.start);
    ASSERT_TRUE(day[0].joinURL.has_value());
    EXPECT_EQ(day[0].joinURL->toString(), *e.url);
    time.clock.setNow(utc("2030-05-02T12:00:00Z"));
    const auto found = eventOf(QStringLiteral("https://meet.google.com/xyz-abcd-efg"), utc("2030-05-02T12:00:00Z"));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->identifier, id);
}

// The calendar factory dies (a crash, an update) and comes back through bus activation: the store notices, and
// after the next reset it reads again. Run on its own (it stops the session's calendar services for a moment):
// CTest runs it serially with MIVO_EDS_RESTART_TEST set.
TEST_F(DesktopCalendarTest, ACalendarServiceThatDiesComesBack)
{
    if (qEnvironmentVariableIsEmpty("MIVO_EDS_RESTART_TEST"))
        GTEST_SKIP() << "runs only in its serial CTest entry";
    const auto count = [this] {
        return readEventsNow(*store, utc("2030-03-04T00:00:00Z"), utc("2030-03-10T00:00:00Z")).size();
    };
    const std::size_t before = count();
    ASSERT_GT(before, 0u);
    int changed = 0;
    QObject::connect(store.get(), &DesktopCalendar::changed, [&changed] { ++changed; });

    const std::vector<pid_t> victims = calendarServiceProcesses();
    ASSERT_FALSE(victims.empty());
    for (pid_t victim : victims)
        ::kill(victim, SIGKILL);

    EXPECT_TRUE(spinUntil([&] { return changed > 0; }, 10'000)) << "no change was reported";
    store->reset();
    EXPECT_TRUE(spinUntil([&] {
        if (!store->opening())
            store->reset();
        return count() == before;
    }, 20'000)) << "the calendar did not come back";
}

// The calendar factory stops answering (SIGSTOP: hung, or the machine swapping) while the user opens the
// scheduler's day and removes an event: every read returns at once and this thread goes on turning; the answers
// come once the service goes on, and they are what they would have been. Run on its own like the restart test.
TEST_F(DesktopCalendarTest, ACalendarServiceThatHangsHoldsUpOnlyItsAnswers)
{
    if (qEnvironmentVariableIsEmpty("MIVO_EDS_RESTART_TEST"))
        GTEST_SKIP() << "runs only in its serial CTest entry";
    time.clock.setNow(utc("2030-03-04T08:00:00Z"));
    const auto ids = [](const std::vector<CalendarMeeting>& meetings) {
        QStringList out;
        for (const CalendarMeeting& m : meetings)
            out << m.id;
        return out;
    };
    const QDateTime from = utc("2030-03-04T00:00:00Z"), to = utc("2030-03-10T00:00:00Z");
    const QStringList expected = ids(readMeetingsNow(*service, from, to));
    ASSERT_FALSE(expected.isEmpty());
    // An event of its own to remove while the service is stopped.
    NewDesktopEvent own;
    own.title = QStringLiteral("Removed while the service hangs");
    own.start = utc("2031-02-03T10:00:00Z");
    own.end = utc("2031-02-03T10:30:00Z");
    const QString ownId = store->save(own);
    const std::vector<DesktopEvent> owned = readEventsNow(*store, own.start, own.end);
    ASSERT_EQ(owned.size(), 1u);
    ASSERT_EQ(owned[0].identifier, ownId);
    const std::vector<pid_t> service = calendarServiceProcesses();
    ASSERT_FALSE(service.empty());
    for (pid_t p : service)
        ::kill(p, SIGSTOP);
    struct Continue {
        const std::vector<pid_t>& processes;
        ~Continue()
        {
            for (pid_t p : processes)
                ::kill(p, SIGCONT);
        }
    } goOn{service};

    std::optional<std::vector<CalendarMeeting>> week;
    std::optional<std::optional<QString>> removal;
    this->service->readMeetings(from, to, [&week](std::vector<CalendarMeeting> read) { week = std::move(read); });
    this->service->removeEvent(at(QStringLiteral("standup-1"), "2030-03-08T09:00:00Z"), utc("2030-03-08T09:00:00Z"),
                               [&removal](std::optional<QString> error) { removal = std::move(error); });
    std::optional<std::optional<QString>> removed;
    store->removeOccurrence(owned[0], [&removed](std::optional<QString> error) { removed = std::move(error); });
    int turns = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(10);
    ASSERT_TRUE(spinUntil([&turns] { return turns >= 5; }, 20'000)) << "this thread stopped with the service";
    EXPECT_FALSE(week.has_value()) << "a stopped service answered";
    EXPECT_FALSE(removal.has_value());
    EXPECT_FALSE(removed.has_value());

    for (pid_t p : service)
        ::kill(p, SIGCONT);
    ASSERT_TRUE(spinUntil([&] { return week.has_value() && removal.has_value() && removed.has_value(); }, 30'000))
        << "the reads did not answer once the service went on";
    EXPECT_EQ(ids(*week), expected);
    EXPECT_EQ(*removal, QStringLiteral("This calendar event changed. Refresh the calendar and try again."));
    EXPECT_EQ(*removed, std::nullopt);
    EXPECT_TRUE(readEventsNow(*store, own.start, own.end).empty()) << "the removal asked while stopped was lost";
    // And the service is read as before.
    EXPECT_EQ(ids(readMeetingsNow(*this->service, from, to)), expected);
}
