// The meeting a detected call belongs to: the platform's quick meeting for an application's call, the calendar's
// next meeting when the call's address is its join link and it is near, the library's meeting holding the address,
// else a new meeting named for the call.
#include "services/CallMeeting.h"

#include "doubles/MemoryLibrary.h"
#include "doubles/ServiceFakes.h"

#include <gtest/gtest.h>

namespace {

CalendarMeeting nextMeetingAt(const QDateTime& start, const QString& link)
{
    CalendarMeeting m;
    m.id = QStringLiteral("ev1");
    m.title = QStringLiteral("Design review");
    m.start = start;
    m.end = start.addSecs(1800);
    m.joinURL = QUrl(link);
    return m;
}

} // namespace

TEST(CallMeetingTest, ACallFindsItsMeetingOrMakesOne)
{
    enum class Found { quick, calendar, library, made };
    struct Case {
        const char* name;
        QString platform, address;
        qint64 nextStartsIn; // seconds from now
        QString nextLink;
        Found found;
    };
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
    const QString held = QStringLiteral("https://meet.google.com/lib-rary-abc");
    const std::vector<Case> cases = {
        {"an application's call", "Zoom", "", 600, meet, Found::quick},
        {"the next meeting's link, its query ignored", "Google Meet", meet + "?authuser=1", 3600, meet, Found::calendar},
        {"a next meeting that began an hour ago", "Google Meet", meet, -3600, meet, Found::calendar},
        {"a next meeting 12 hours away", "Google Meet", meet, 43'200, meet, Found::made},
        {"another path on the same host", "Google Meet", meet, 600, "https://meet.google.com/xyz-wxyz-xyz", Found::made},
        {"a meeting of the library holds the address", "Google Meet", held, 600, meet, Found::library},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVirtualTime time;
        time.clock.setNow(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
        const auto owned = memoryLibrary();
        StoreLibrary& library = *owned;
        Meeting* holder = addMeeting(library, QStringLiteral("event:held"), QStringLiteral("Held"));
        holder->setUrl(held);
        FakeCalendar calendar;
        calendar.setNextMeeting(nextMeetingAt(time.clock.now().addSecs(c.nextStartsIn), c.nextLink));
        const int before = int(library.meetingStore()->allMeetings().size());

        Meeting* meeting = CallMeeting::of(DetectedCall{c.platform, c.address, {}}, library, calendar);
        ASSERT_NE(meeting, nullptr);
        switch (c.found) {
        case Found::quick:
            EXPECT_TRUE(meeting->key().startsWith(QStringLiteral("call:"))) << meeting->key().toStdString();
            EXPECT_EQ(meeting->title(), QStringLiteral("Zoom call · 21 Dec, 10:00 AM"));
            break;
        case Found::calendar:
            EXPECT_EQ(meeting->calendarEventID(), QStringLiteral("ev1"));
            EXPECT_EQ(meeting->title(), QStringLiteral("Design review"));
            break;
        case Found::library:
            EXPECT_EQ(meeting, holder);
            EXPECT_EQ(int(library.meetingStore()->allMeetings().size()), before) << "nothing new is made";
            break;
        case Found::made:
            EXPECT_EQ(meeting->key(), QStringLiteral("link:abc-defg-hij"));
            EXPECT_EQ(meeting->url(), meet);
            EXPECT_EQ(meeting->title(), QStringLiteral("Google Meet call · 21 Dec, 10:00 AM"));
            EXPECT_EQ(meeting->source(), rawText(MeetingSource::panel));
            break;
        }
        EXPECT_EQ(CallMeeting::of(DetectedCall{c.platform, c.address, {}}, library, calendar) == meeting, c.found != Found::quick)
            << "the same address finds the same meeting again; each application call is a quick meeting of its own";
    }
}

// A call in Zoom's own application while a calendar meeting with a Zoom link is on is that meeting's call, not a
// quick meeting: the link's service must be the call's, and the meeting must be on (joining 5 minutes early
// counts).
TEST(CallMeetingTest, AnApplicationsCallDuringAMeetingWithALinkOfItsServiceIsThatMeetings)
{
    const QString zoom = QStringLiteral("https://example.zoom.us/j/81234567890?pwd=abc");
    const QString meet = QStringLiteral("https://meet.google.com/abc-defg-hij");
    struct Case {
        const char* name;
        QString platform;
        qint64 startsIn; // seconds from now
        QString link;
        bool declined;
        bool calendar; // else the quick meeting
    };
    const Case cases[] = {
        {"on now, a Zoom link", "Zoom", -600, zoom, false, true},
        {"joined 4 minutes early", "Zoom", 240, zoom, false, true},
        {"10 minutes ahead", "Zoom", 600, zoom, false, false},
        {"ended a minute ago", "Zoom", -1860, zoom, false, false},
        {"on now, a Meet link", "Zoom", -600, meet, false, false},
        {"on now, a Zoom link, but declined", "Zoom", -600, zoom, true, false},
        {"a Teams application, a Teams link", "Teams", -60, "https://teams.microsoft.com/l/meetup-join/19%3ameeting", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct {
            ScopedVirtualTime time;
            std::unique_ptr<StoreLibrary> library = memoryLibrary();
            FakeCalendar calendar;
        } at;
        at.time.clock.setNow(QDateTime(QDate(2026, 12, 21), QTime(10, 0)));
        CalendarMeeting on = nextMeetingAt(at.time.clock.now().addSecs(c.startsIn), c.link);
        if (c.declined)
            on.myStatus = RSVPStatus::declined;
        // The meeting on now is no longer the next one once a later one is near: it is among the upcoming.
        at.calendar.upcoming = {on};
        at.calendar.setNextMeeting(nextMeetingAt(at.time.clock.now().addSecs(3600), meet));
        StoreLibrary& library = *at.library;
        FakeCalendar& calendar = at.calendar;

        Meeting* meeting = CallMeeting::of(DetectedCall{c.platform, QString(), {}}, library, calendar);
        ASSERT_NE(meeting, nullptr);
        if (c.calendar) {
            EXPECT_EQ(meeting->title(), QStringLiteral("Design review"));
            EXPECT_EQ(CallMeeting::of(DetectedCall{c.platform, QString(), {}}, library, calendar), meeting);
        } else {
            EXPECT_EQ(meeting->title(), c.platform + QStringLiteral(" call · 21 Dec, 10:00 AM"));
        }
    }
}
