// Home and the tray countdown over the application's calendar services and the desktop calendars of the test
// session (tests/calendar/fixtures/desktop-calendar.ics): the rows show the calendar's meetings, the invitation
// buttons go to the calendars, and the row menu's removal takes the occurrence out of the calendar.
#include "calendar/CalendarService.h"
#include "calendarmodel/CalendarModel.h"
#include "services/DesktopCalendarServices.h"
#include "base/TimeSource.h"
#include "doubles/FakeLinkOpener.h"
#include "doubles/FixtureAppModel.h"
#include "library/Models.h"
#include "platform/DesktopCalendar.h"
#include "support/CalendarReads.h"
#include "support/QuickPointer.h"
#include "support/SpinUntil.h"
#include "window/CalendarFeed.h"
#include "window/WindowModel.h"
#include "support/SoftwareScene.h"

#include <gtest/gtest.h>

namespace {

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }
QString at(const QString& uid, const char* originalStart)
{
    return uid + QLatin1Char('@') + QString::number(utc(originalStart).toSecsSinceEpoch());
}

QStringList ids(const MeetingRows& rows)
{
    QStringList list;
    for (const MeetingRow& row : rows.rows())
        list << row.id;
    return list;
}

// The application model with its real calendar services, started at `now`.
struct CalendarHome {
    ScopedVirtualTime time;
    FakeLinkOpener* opener = nullptr;
    FixtureAppModel app;
    WindowModel window;
    QuickView quick; // last: the view goes before the models it shows

    static FixtureAppModel::Options options(FakeLinkOpener*& opener)
    {
        FixtureAppModel::Options o;
        o.makeCalendar = [&opener]() -> std::unique_ptr<CalendarServicing> {
            DesktopCalendarServices::Options s;
            auto link = std::make_unique<FakeLinkOpener>();
            opener = link.get();
            s.opener = std::move(link);
            s.watchActivationAndWake = false;
            return std::make_unique<DesktopCalendarServices>(std::move(s));
        };
        return o;
    }

    explicit CalendarHome(const char* now) : app((time.clock.setNow(utc(now)), options(opener)))
    {
        // The window follows the calendars before the model starts, as the tray item does in the application.
        window.setAppModel(&app.model());
        app->start();
        time.clock.advance(0);
    }
    CalendarModel* calendar() { return app->calendar().calendarModel(); }
};

class HomeCalendarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("MIVO_TEST_EDS"))
            GTEST_SKIP() << "needs the calendar services of scripts/test-session";
        ASSERT_TRUE(softwareScene);
    }
};

} // namespace

TEST_F(HomeCalendarTest, TheCalendarsMeetingsInvitationsAndCountdownReachHome)
{
    CalendarHome home("2030-06-03T09:15:00Z"); // the fixture's June Monday
    ASSERT_NE(home.calendar(), nullptr);
    const QString retro = at(QStringLiteral("home-retro-1"), "2030-06-04T13:00:00Z");
    // The calendars open in the background; their meetings arrive with the store's change. The list is the
    // coming week without the next meeting.
    ASSERT_TRUE(spinUntil([&] { return ids(*home.window.upcoming()).size() == 3; }, 15'000))
        << ids(*home.window.upcoming()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(home.window.upNext()->title(), QStringLiteral("Quarterly planning"));
    EXPECT_EQ(ids(*home.window.upcoming()), (QStringList{retro, QStringLiteral("home-roadmap-1"), QStringLiteral("home-demo-1")}));
    EXPECT_EQ(home.window.upcoming()->rows()[0].removalTitle, QStringLiteral("Cancel meeting"));
    // The invitations are read once every calendar has given its first complete set, which may come after the
    // meetings above.
    const QStringList invited{QStringLiteral("home-roadmap-1"), QStringLiteral("home-demo-1")};
    ASSERT_TRUE(spinUntil([&] { return ids(*home.window.invitations()) == invited; }, 15'000))
        << ids(*home.window.invitations()).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(home.window.feed()->calendarAccessGranted());
    EXPECT_FALSE(home.window.statusText().isEmpty());
    // The tray reads the calendars' countdown, and follows it at the next minute.
    EXPECT_EQ(home.window.feed()->countdown(home.window.now()).value_or(QStringLiteral("none")), QStringLiteral("in 45m"));
    home.time.clock.advance(60'000);
    EXPECT_EQ(home.window.feed()->countdown(home.window.now()).value_or(QStringLiteral("none")), QStringLiteral("in 44m"));

    // Hide: the invitation leaves Home and stays hidden at the next refresh.
    home.window.hideInvitation(QStringLiteral("home-demo-1"));
    EXPECT_EQ(ids(*home.window.invitations()), QStringList{QStringLiteral("home-roadmap-1")});
    home.calendar()->refreshCalendar();
    EXPECT_EQ(ids(*home.window.invitations()), QStringList{QStringLiteral("home-roadmap-1")});
    // Prepare: the invitation leaves Home and its page opens on the overview.
    home.window.openInvitation(QStringLiteral("home-roadmap-1"));
    EXPECT_TRUE(ids(*home.window.invitations()).isEmpty());
    ASSERT_NE(home.app->navigation().currentMeeting(), nullptr);
    EXPECT_EQ(home.app->navigation().currentMeeting()->calendarEventID(), QStringLiteral("home-roadmap-1"));

    // Join goes through the calendars: the link opens. A row's Join leaves the meeting unacknowledged; the
    // up-next card's acknowledges it.
    const auto acknowledged = [&] {
        return home.app.defaults.value(QStringLiteral("invitations.dismissed")).toStringList().contains(QStringLiteral("home-planning-1"));
    };
    home.window.join(QStringLiteral("home-planning-1"));
    ASSERT_EQ(home.opener->opened.size(), 1u);
    EXPECT_TRUE(home.opener->opened[0].first.toString().contains(QStringLiteral("qrs-tuvw-xyz")));
    EXPECT_FALSE(acknowledged());
    home.window.joinNext(QStringLiteral("home-planning-1"));
    EXPECT_EQ(home.opener->opened.size(), 2u);
    EXPECT_TRUE(acknowledged());
    home.app->stop();
}

TEST_F(HomeCalendarTest, ConfirmingTheRowMenusRemovalTakesTheOccurrenceOutOfTheCalendar)
{
    CalendarHome home("2030-07-01T09:00:00Z"); // a July Monday: a weekly series of its own
    const QString first = at(QStringLiteral("home-cleanup-1"), "2030-07-02T13:00:00Z");
    const QString second = at(QStringLiteral("home-cleanup-1"), "2030-07-09T13:00:00Z");
    ASSERT_TRUE(spinUntil([&] { return ids(*home.window.upcoming()).contains(first); }, 15'000));
    ASSERT_TRUE(home.quick.show("import QtQuick\nimport Mivo.Window\nUpcomingList { width: 700 }",
                                {{QStringLiteral("model"), QVariant::fromValue<QObject*>(&home.window)}}, QSize(760, 600), 30))
        << home.quick.error.toStdString();
    // The first row (the series' first, under its day heading): right click, the removal item, the destructive
    // button. The row makes its menu and its question when they are first asked for.
    QuickPointer::click(home.quick.view, QPointF(300, 84), Qt::RightButton);
    QObject* menu = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (menu = home.quick.find("rowMenu")) && menu->property("visible").toBool(); }, 2000));
    QQuickItem* removal = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, removal), Q_ARG(int, 2));
    ASSERT_NE(removal, nullptr);
    QuickPointer::click(home.quick.view, QuickPointer::centre(removal));
    QObject* confirmation = nullptr;
    ASSERT_TRUE(spinUntil([&] {
        return (confirmation = home.quick.find("removalConfirmation")) && confirmation->property("visible").toBool();
    }, 2000));
    EXPECT_EQ(confirmation->property("title").toString(), QStringLiteral("Cancel meeting"));
    auto* remove = home.quick.find<QQuickItem>("removeButton");
    ASSERT_NE(remove, nullptr);
    QuickPointer::click(home.quick.view, QuickPointer::centre(remove));

    ASSERT_TRUE(spinUntil([&] { return home.app->statusLine()->status().text == QStringLiteral("Removed from calendar"); }, 10'000))
        << home.app->statusLine()->status().text.toStdString();
    // The calendars are read again in the background.
    EXPECT_TRUE(spinUntil([&] { return !ids(*home.window.upcoming()).contains(first); }, 10'000));
    EXPECT_TRUE(ids(*home.window.upcoming()).isEmpty()) << "the next occurrence is after the coming week";
    // The calendar itself no longer has the occurrence; the series' others stay.
    EdsCalendar store;
    ASSERT_TRUE(spinUntil([&] { return !store.opening(); }, 10'000));
    CalendarService fresh(store);
    QStringList july;
    for (const CalendarMeeting& m : readMeetingsNow(fresh, utc("2030-07-01T00:00:00Z"), utc("2030-07-31T00:00:00Z")))
        july << m.id;
    EXPECT_EQ(july, (QStringList{second, at(QStringLiteral("home-cleanup-1"), "2030-07-16T13:00:00Z")}));
    home.app->stop();
}
