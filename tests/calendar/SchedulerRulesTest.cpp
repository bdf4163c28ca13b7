// The find-a-time rules on fixed clocks, and the link rules of opening join links.
#include "doubles/FakeLinkOpener.h"
#include "calendar/SchedulerRules.h"
#include "calendarmodel/BackgroundTab.h"
#include "base/TimeSource.h"
#include "doubles/FakeActiveWindows.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace {
QDateTime local(int h, int m) { return QDateTime(QDate(2030, 3, 4), QTime(h, m)); }
CalendarMeeting at(int fromMin, int toMin, RSVPStatus status = RSVPStatus::accepted, bool allDay = false)
{
    CalendarMeeting m;
    m.id = QString::number(fromMin);
    m.start = QDate(2030, 3, 4).startOfDay().addSecs(fromMin * 60);
    m.end = QDate(2030, 3, 4).startOfDay().addSecs(toMin * 60);
    m.myStatus = status;
    m.isAllDay = allDay;
    return m;
}
} // namespace

TEST(SchedulerRulesTest, OpeningSlotRoundsAndWraps)
{
    struct Case { int h, m; int dayOffset; int minute; };
    for (const Case& c : {Case{10, 7, 0, 630}, Case{6, 0, 0, 540}, Case{23, 50, 1, 540}, Case{23, 40, 0, 1425},
                          Case{19, 0, 0, 1155}}) {
        const SchedulerRules::Slot slot = SchedulerRules::openingSlot(local(c.h, c.m), 15, 9);
        EXPECT_EQ(slot.day, QDate(2030, 3, 4).addDays(c.dayOffset)) << c.h << ":" << c.m;
        EXPECT_EQ(slot.minute, c.minute) << c.h << ":" << c.m;
    }
    const std::vector<QDate> days = SchedulerRules::days(QDate(2030, 3, 4));
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(days.back(), QDate(2030, 4, 2));
}

TEST(SchedulerRulesTest, StartTimeEditsStayWithinTheDay)
{
    EXPECT_EQ(SchedulerRules::wrap(30 - 60), 1410);         // 00:30 back an hour: 23:30
    EXPECT_EQ(SchedulerRules::wrap(23 * 60 + 58 + 5), 3);   // 23:58 + 5 min: 00:03
    EXPECT_EQ(SchedulerRules::withHour(14 * 60 + 20, 7, true), 19 * 60 + 20);
    EXPECT_EQ(SchedulerRules::withHour(9 * 60 + 10, 7, true), 7 * 60 + 10);
    EXPECT_EQ(SchedulerRules::withHour(15 * 60, 12, true), 12 * 60);
    EXPECT_EQ(SchedulerRules::withHour(3 * 60, 12, true), 0);
    EXPECT_EQ(SchedulerRules::withHour(5 * 60 + 7, 30, false), 23 * 60 + 7);
    EXPECT_EQ(SchedulerRules::withMinuteOfHour(10 * 60 + 5, 75), 10 * 60 + 59);
}

TEST(SchedulerRulesTest, ClashesAndInviteeDrafts)
{
    const QDateTime ten = QDate(2030, 3, 4).startOfDay().addSecs(600 * 60);
    // Touching is no clash; declined and all-day meetings never clash.
    EXPECT_FALSE(SchedulerRules::clash({at(630, 660)}, ten, 30));
    EXPECT_FALSE(SchedulerRules::clash({at(610, 620, RSVPStatus::declined), at(0, 1440, RSVPStatus::accepted, true)}, ten, 30));
    ASSERT_TRUE(SchedulerRules::clash({at(540, 600), at(620, 700), at(610, 640)}, ten, 30));
    EXPECT_EQ(SchedulerRules::clash({at(540, 600), at(620, 700), at(610, 640)}, ten, 30)->id, QStringLiteral("620"));

    EXPECT_EQ(SchedulerRules::draftPieces(QStringLiteral("Ana@X.com, bo@y.org;\n\t ")),
              (QStringList{QStringLiteral("ana@x.com"), QStringLiteral("bo@y.org")}));
    EXPECT_TRUE(SchedulerRules::draftPieces(QStringLiteral(" , ;")).isEmpty());
    EXPECT_EQ(SchedulerRules::bookingTitle(QStringLiteral(" \t"), {}), QStringLiteral("Meeting"));
    EXPECT_EQ(SchedulerRules::bookingTitle({}, {QStringLiteral("ana@x.com")}), QStringLiteral("Meeting with ana"));
    EXPECT_EQ(SchedulerRules::bookingTitle({}, {"a@x", "b@x", "c@x", "d@x"}), QStringLiteral("Meeting with a, b & 2 others"));
    EXPECT_EQ(SchedulerRules::bookable({"ana@x.com", "bob"}), QStringList{"ana@x.com"});
    EXPECT_EQ(SchedulerRules::gmtOffset(5 * 3600 + 1800), QStringLiteral("GMT+5:30"));
    EXPECT_EQ(SchedulerRules::gmtOffset(-5 * 3600), QStringLiteral("GMT-5"));
    EXPECT_EQ(SchedulerRules::gmtOffset(0), QStringLiteral("GMT+0"));
}

TEST(SchedulerRulesTest, ComposeAddressCarriesTheInvitation)
{
    const QUrl url = SchedulerRules::composeAddress({"ana@x.com", "bo@y.org"}, QStringLiteral("Plan & go"),
                                                    QDateTime(QDate(2030, 3, 5), QTime(14, 30)),
                                                    QStringLiteral("https://meet.google.com/abc-defg-hij"));
    EXPECT_EQ(url.host(), QStringLiteral("mail.google.com"));
    const QUrlQuery q(url);
    EXPECT_EQ(q.queryItemValue("to", QUrl::FullyDecoded), QStringLiteral("ana@x.com,bo@y.org"));
    EXPECT_EQ(q.queryItemValue("su", QUrl::FullyDecoded), QStringLiteral("Plan & go"));
    EXPECT_TRUE(q.queryItemValue("body", QUrl::FullyDecoded).contains(QStringLiteral("Join here: https://meet.google.com/abc-defg-hij")));
}

TEST(LinkRulesTest, AuthUserOnlyForGoogleAndOnlyWebAddressesOpen)
{
    EXPECT_EQ(appendingAuthUser(QStringLiteral("https://meet.google.com/abc-defg-hij?x=1"), QStringLiteral("ada@example.com")),
              QStringLiteral("https://meet.google.com/abc-defg-hij?x=1&authuser=ada%40example.com"));
    EXPECT_EQ(appendingAuthUser(QStringLiteral("https://meet.google.com/a"), QString()), QStringLiteral("https://meet.google.com/a"));
    EXPECT_TRUE(isGoogleHost(QUrl(QStringLiteral("https://meet.google.com/a"))));
    EXPECT_FALSE(isGoogleHost(QUrl(QStringLiteral("https://zoom.us/j/1"))));
    EXPECT_FALSE(isGoogleHost(QUrl(QStringLiteral("https://google.com.evil.example/"))));
    EXPECT_TRUE(isWebAddress(QUrl(QStringLiteral("https://zoom.us/j/1"))));
    EXPECT_FALSE(isWebAddress(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(isWebAddress(QUrl(QStringLiteral("mivo-evil://x"))));
}

namespace {
void front(FakeActiveWindows& windows, const ActiveWindows::Window& w)
{
    windows.add(w);
    windows.bringToFront(w.id);
}
} // namespace

TEST(BackgroundTabTest, WaitsForTheBrowserAndDropsStaleTabs)
{
    ScopedVirtualTime time;
    FakeActiveWindows windows;
    FakeLinkOpener opener;
    const DefaultBrowser browser{QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("firefox")};
    BackgroundTab tab({&opener, &windows, [browser] { return std::optional<DefaultBrowser>(browser); },
                       [](const ActiveWindows::Window& w, const DefaultBrowser&) { return w.name == QStringLiteral("Firefox"); }});
    std::vector<std::optional<QString>> waiting;
    tab.onWaitingChange = [&](const std::optional<QString>& b) { waiting.push_back(b); };

    front(windows, {1, 10, QStringLiteral("Editor")});
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/one")));
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/two"))); // replaces the first
    EXPECT_TRUE(opener.opened.empty());
    front(windows, {2, 11, QStringLiteral("Terminal")});
    EXPECT_TRUE(opener.opened.empty());
    time.clock.advance(29 * 60'000);
    front(windows, {3, 12, QStringLiteral("Firefox")});
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].first.toString(), QStringLiteral("https://meet.google.com/two"));
    EXPECT_FALSE(tab.waiting());

    // After 30 minutes the tab is dropped, and the waiting name goes all the same.
    front(windows, {1, 10, QStringLiteral("Editor")});
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/three")));
    time.clock.advance(30 * 60'000);
    front(windows, {3, 12, QStringLiteral("Firefox")});
    EXPECT_EQ(opener.opened.size(), 1u);
    ASSERT_FALSE(waiting.empty());
    EXPECT_FALSE(waiting.back().has_value());

    // With the browser in front the link opens at once; a waiting tab can be opened on demand at any age.
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/four")));
    EXPECT_EQ(opener.opened.size(), 2u);
    front(windows, {1, 10, QStringLiteral("Editor")});
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/five")));
    time.clock.advance(90 * 60'000);
    EXPECT_TRUE(tab.openPending());
    ASSERT_EQ(opener.opened.size(), 3u);
    EXPECT_TRUE(opener.opened.back().second); // brought forward
}

TEST(BackgroundTabTest, TheBrowsersWindowsAreToldByTheirProgram)
{
    FakeActiveWindows windows;
    FakeLinkOpener opener;
    // This test program plays the browser: its desktop file starts it by name.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const DefaultBrowser browser{QStringLiteral("org.example.Browser"), QStringLiteral("Browser"), program};
    BackgroundTab tab({&opener, &windows, [browser] { return std::optional<DefaultBrowser>(browser); }, {}});
    front(windows, {1, 0, QStringLiteral("No owner")});
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/one")));
    EXPECT_TRUE(tab.waiting());
    front(windows, {2, QCoreApplication::applicationPid(), QStringLiteral("Browser window")});
    EXPECT_FALSE(tab.waiting());
    ASSERT_EQ(opener.opened.size(), 1u);
    // With the browser in front, the next link opens at once.
    tab.queue(QUrl(QStringLiteral("https://meet.google.com/two")));
    EXPECT_EQ(opener.opened.size(), 2u);
}
