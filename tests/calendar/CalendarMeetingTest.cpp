#include "calendar/CalendarMeeting.h"
#include "base/DateFormat.h"
#include "preferences/DisplayLabels.h"

#include <gtest/gtest.h>

namespace {

QDateTime at(int y, int mo, int d, int h, int mi, int s = 0) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }

Attendee person(const char* name, const char* email)
{
    return Attendee{name ? std::optional<QString>(QString::fromUtf8(name)) : std::nullopt, QString::fromUtf8(email)};
}

CalendarMeeting meetingWith(std::vector<Attendee> attendees, const QString& title = QStringLiteral("Untitled"))
{
    CalendarMeeting m;
    m.id = QStringLiteral("e1");
    m.title = title;
    m.start = at(2026, 9, 3, 10, 0);
    m.end = at(2026, 9, 3, 10, 30);
    m.attendees = std::move(attendees);
    return m;
}

class CalendarMeetingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DateFormat::setLocaleForTesting("en_GB");
        Clock::setUse24Hour(true);
    }
    void TearDown() override { DateFormat::setLocaleForTesting(nullptr); }
};

} // namespace

TEST_F(CalendarMeetingTest, AttendeeDisplayNames)
{
    struct Case { const char* name; const char* email; const char* shown; };
    for (const Case& c : {
             Case{"Ana", "ana@example.com", "Ana"},
             Case{"bob@example.com", "", "bob"},             // a name that is an address gives its local part
             Case{"bob@example.com", "robert@x.org", "robert"},
             Case{"", "carla.m@example.com", "carla.m"},
             Case{nullptr, "dan@example.com", "dan"},
             Case{nullptr, "", ""},                          // nothing to show
             Case{nullptr, "@@", "@@"},                      // only at signs: the e-mail itself
             Case{"@", "@", "@"},
             // An address's direction controls go whichever part is shown.
             Case{nullptr, "inv\u202Efdp.exe@example.com", "invfdp.exe"},
             Case{"x\u202E@y", "", "x"},
         }) {
        EXPECT_EQ(person(c.name, c.email).displayName(), QString::fromUtf8(c.shown)) << c.name << " " << c.email;
    }
    // An absent name differs from an empty one.
    EXPECT_NE(person(nullptr, "a@b.c"), person("", "a@b.c"));
    EXPECT_NE(qHash(person(nullptr, "a@b.c")), qHash(person("", "a@b.c")));
}

TEST_F(CalendarMeetingTest, TitlesFromPeople)
{
    struct Case { QStringList names; const char* title; };
    for (const Case& c : {
             Case{{}, "Meeting"},
             Case{{"", ""}, "Meeting"},
             Case{{"Ana"}, "Meeting with Ana"},
             Case{{"Ana", "bob"}, "Meeting with Ana & bob"},
             Case{{"A", "", "B", "C"}, "Meeting with A, B & C"},
             Case{{"A", "B", "C", "D"}, "Meeting with A, B & 2 others"},
             Case{{"A", "B", "C", "D", "E"}, "Meeting with A, B & 3 others"},
         }) {
        EXPECT_EQ(CalendarMeeting::titleWithPeople(c.names), QString::fromUtf8(c.title));
    }

    const std::vector<Attendee> two{person("Ana", "ana@x.org"), person("bob@x.org", "")};
    EXPECT_EQ(meetingWith(two, QStringLiteral("  Untitled \n")).displayTitle(), QStringLiteral("Meeting with Ana & bob"));
    EXPECT_EQ(meetingWith(two, QStringLiteral("untitled")).displayTitle(), QStringLiteral("untitled"));
    EXPECT_EQ(meetingWith(two, QStringLiteral("   ")).displayTitle(), QStringLiteral("Meeting with Ana & bob"));
    EXPECT_EQ(meetingWith(two, QStringLiteral(" Weekly sync ")).displayTitle(), QStringLiteral("Weekly sync"));
    // An attendee with nothing to show does not count.
    EXPECT_EQ(meetingWith({person(nullptr, ""), person("Ana", "")}).displayTitle(), QStringLiteral("Meeting with Ana"));
}

TEST_F(CalendarMeetingTest, WhoInvitedOrBooked)
{
    CalendarMeeting booked = meetingWith({person("Me", "host@x.org"), person(nullptr, ""), person("Ana", "ana@x.org")});
    booked.bookingTool = QStringLiteral("Calendly");
    booked.organizer = person("Host", "HOST@x.org");
    booked.myStatus = RSVPStatus::accepted;
    EXPECT_EQ(booked.invitedByName(), QStringLiteral("Ana"));
    EXPECT_EQ(booked.incomingHeadline(), QStringLiteral("Ana booked a call with you via Calendly"));
    EXPECT_EQ(booked.incomingAttribution(), QStringLiteral("Booked by Ana via Calendly"));
    EXPECT_TRUE(booked.isInvitation());

    booked.organizer.reset(); // no organizer: the first attendee with an address
    EXPECT_EQ(booked.invitedByName(), QStringLiteral("Me"));
    EXPECT_FALSE(booked.isInvitation());

    CalendarMeeting onlyHost = meetingWith({person("Host", "host@x.org")});
    onlyHost.bookingTool = QStringLiteral("Cal.com");
    onlyHost.organizer = person("Host", "host@x.org");
    EXPECT_EQ(onlyHost.invitedByName(), QStringLiteral("Host")); // nobody else: the first attendee

    CalendarMeeting bookedAlone = meetingWith({});
    bookedAlone.bookingTool = QStringLiteral("Zcal");
    EXPECT_EQ(bookedAlone.invitedByName(), std::nullopt);
    EXPECT_EQ(bookedAlone.incomingHeadline(), QStringLiteral("Someone booked a call with you via Zcal"));
    EXPECT_EQ(bookedAlone.incomingAttribution(), QStringLiteral("Booked via Zcal"));

    CalendarMeeting invited = meetingWith({person("Ana", "ana@x.org")});
    invited.organizer = person("Olga", "olga@x.org");
    invited.myStatus = RSVPStatus::pending;
    EXPECT_EQ(invited.incomingAttribution(), QStringLiteral("Invited by Olga"));
    EXPECT_EQ(invited.incomingHeadline(), QStringLiteral("Olga scheduled a meeting with you"));
    invited.organizer.reset();
    EXPECT_EQ(invited.incomingAttribution(), QStringLiteral("Meeting invitation"));
    EXPECT_EQ(invited.incomingHeadline(), QStringLiteral("Someone scheduled a meeting with you"));
}

TEST_F(CalendarMeetingTest, PurposeSubtitle)
{
    CalendarMeeting m = meetingWith({person("Ana", "ana@x.org"), person("Bo", "bo@x.org"), person("Cy", "cy@x.org")},
                                    QStringLiteral("Intro"));
    EXPECT_EQ(m.purposeSubtitle(), QStringLiteral("With Ana + 2 more"));
    m.attendees.resize(1);
    EXPECT_EQ(m.purposeSubtitle(), QStringLiteral("With Ana"));
    m.attendees.clear();
    EXPECT_EQ(m.purposeSubtitle(), QStringLiteral("No details added"));

    // Only boilerplate: the attendee line.
    m.attendees = {person("Ana", "ana@x.org")};
    m.notes = QStringLiteral("<p>Join Zoom Meeting</p><p>https://zoom.us/j/123</p>Meeting ID: 123");
    EXPECT_EQ(m.purposeSubtitle(), QStringLiteral("With Ana"));

    m.notes = QStringLiteral("<b>Agenda</b><br>Go   over\tthe plan\n\nand the budget");
    EXPECT_EQ(m.purposeSubtitle(), QStringLiteral("Agenda Go over the plan and the budget"));

    QString longText;
    for (int i = 0; i < 20; ++i)
        longText += QStringLiteral("word%1 ").arg(i, 3, 10, QLatin1Char('0')); // 8 characters a word, 160 in all
    m.notes = longText + QStringLiteral("end");
    const QString purpose = m.purposeSubtitle();
    EXPECT_TRUE(purpose.endsWith(QStringLiteral("…")));
    EXPECT_LE(purpose.size(), 119);
    EXPECT_EQ(purpose, longText.left(118).left(longText.left(118).lastIndexOf(QLatin1Char(' '))) + QStringLiteral("…"));
}

TEST_F(CalendarMeetingTest, Shortened)
{
    EXPECT_EQ(CalendarMeeting::shortened(QStringLiteral("short"), 10), QStringLiteral("short"));
    EXPECT_EQ(CalendarMeeting::shortened(QStringLiteral("abcdefghij"), 10), QStringLiteral("abcdefghij"));
    EXPECT_EQ(CalendarMeeting::shortened(QStringLiteral("abcdefghijk"), 10), QStringLiteral("abcdefghij…"));
    EXPECT_EQ(CalendarMeeting::shortened(QStringLiteral("abc\tdef ghijk"), 10), QStringLiteral("abc\tdef…"));
    // Characters are counted as the user sees them: a flag is one.
    const QString flags = QStringLiteral("🇩🇪🇩🇪🇩🇪 x");
    EXPECT_EQ(CalendarMeeting::shortened(flags, 5), flags);
    EXPECT_EQ(CalendarMeeting::shortened(QStringLiteral("🇩🇪🇩🇪🇩🇪🇩🇪"), 2), QStringLiteral("🇩🇪🇩🇪…"));
}

TEST_F(CalendarMeetingTest, RelativeStart)
{
    CalendarMeeting m = meetingWith({});
    struct Case { qint64 msBeforeStart; const char* text; };
    for (const Case& c : {
             Case{59'900, "in <1m"}, Case{60'000, "in 1m"}, Case{61'000, "in 2m"}, Case{3'600'000, "in 1h"},
             Case{3'601'000, "in 1h 1m"}, Case{3'900'000, "in 1h 5m"}, Case{86'341'000, "in 1d"},
             Case{3060LL * 60'000, "in 2d 3h"}, Case{0, "now"}, Case{-500, "now"},
         }) {
        EXPECT_EQ(m.relativeStart(m.start.addMSecs(-c.msBeforeStart)), QString::fromUtf8(c.text)) << c.msBeforeStart;
    }
    EXPECT_EQ(m.relativeStart(m.end), QStringLiteral("ended"));
    CalendarMeeting instant = m;
    instant.end = instant.start; // never running
    EXPECT_EQ(instant.relativeStart(instant.start.addMSecs(500)), QStringLiteral("in <1m"));
    EXPECT_EQ(instant.relativeStart(instant.start.addMSecs(1500)), QStringLiteral("ended"));
}

TEST_F(CalendarMeetingTest, PreparationTiming)
{
    CalendarMeeting m = meetingWith({});
    m.start = at(2026, 12, 4, 14, 30); // a Friday
    m.end = m.start.addSecs(1800);
    EXPECT_EQ(m.preparationTiming(m.start.addSecs(-(23 * 3600 + 59 * 60))), QStringLiteral("in 23h 59m"));
    EXPECT_EQ(m.preparationTiming(m.start.addSecs(-86400)), QStringLiteral("Tomorrow at 14:30"));
    EXPECT_EQ(m.preparationTiming(m.start.addDays(-3)), QStringLiteral("Fri 4 Dec at 14:30"));
    Clock::setUse24Hour(false);
    EXPECT_EQ(m.preparationTiming(m.start.addDays(-3)), QStringLiteral("Fri 4 Dec at 2:30 pm"));
    EXPECT_EQ(m.preparationTiming(m.end.addSecs(60)), QStringLiteral("ended"));
}

TEST_F(CalendarMeetingTest, DaysGroupInFirstSeenOrder)
{
    auto on = [](const QDateTime& start) {
        CalendarMeeting m;
        m.id = start.toString(Qt::ISODate);
        m.start = start;
        m.end = start.addSecs(3600);
        return m;
    };
    const std::vector<CalendarMeeting> list{on(at(2026, 9, 7, 9, 0)), on(at(2026, 9, 7, 23, 30)),
                                            on(at(2026, 9, 8, 8, 0))};
    const std::vector<CalendarDay> days = CalendarDay::group(list);
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days[0].date, at(2026, 9, 7, 0, 0));
    EXPECT_EQ(days[0].meetings.size(), 2u); // 23:30 to the next day belongs to its start day
    EXPECT_EQ(days[1].meetings, std::vector<CalendarMeeting>{list[2]});
    EXPECT_TRUE(CalendarDay::group({}).empty());
    EXPECT_EQ(days[0].label(at(2026, 9, 7, 12, 0)), QStringLiteral("Today"));
    EXPECT_EQ(days[1].label(at(2026, 9, 7, 12, 0)), QStringLiteral("Tomorrow"));
}

TEST_F(CalendarMeetingTest, EqualityComparesEveryField)
{
    CalendarMeeting a = meetingWith({person("Ana", "ana@x.org")}, QStringLiteral("Sync"));
    a.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    CalendarMeeting b = a;
    EXPECT_EQ(a, b);
    b.colorHex = 0x336699;
    EXPECT_NE(a, b);
    b = a;
    b.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=0"));
    EXPECT_NE(a, b);
    b = a;
    b.start = a.start.addMSecs(1);
    EXPECT_NE(a, b);
    b = a;
    b.source = CalendarMeetingSource::google;
    EXPECT_NE(a, b);
    b = a;
    b.attendees[0].name.reset();
    EXPECT_NE(a, b);
    EXPECT_EQ(a.platform(), QStringLiteral("Google Meet"));
    b.joinURL.reset();
    EXPECT_EQ(b.platform(), QStringLiteral("In person"));
}

TEST_F(CalendarMeetingTest, ReplyRawTexts)
{
    for (RSVPStatus s : {RSVPStatus::none, RSVPStatus::pending, RSVPStatus::accepted, RSVPStatus::declined,
                         RSVPStatus::tentative})
        EXPECT_EQ(rsvpStatusFromRaw(rawValue(s)), s);
    EXPECT_EQ(rawValue(RSVPStatus::tentative), QStringLiteral("tentative"));
    EXPECT_EQ(rsvpStatusFromRaw(QStringLiteral("Accepted")), std::nullopt);
    EXPECT_EQ(rsvpStatusFromRaw(QString()), std::nullopt);
}
