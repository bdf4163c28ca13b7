// The application's calendar services inside a real application model: the model starts them, its Google
// services (on the loopback fake) feed them, and their messages reach the model's status line.
#include "doubles/FakeDesktopBell.h"
#include "doubles/FakeLinkOpener.h"
#include "services/DesktopCalendarServices.h"
#include "services/GoogleAccountServices.h"
#include "core/PermissionWatch.h"
#include "doubles/FakePermissionProbe.h"
#include "doubles/FakeAddressBook.h"
#include "doubles/FakeDesktopCalendar.h"
#include "core/AppSearchHost.h"
#include "doubles/FixtureAppModel.h"
#include "google/FakeGoogle.h"
#include "google/PeopleImages.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "support/SpinUntil.h"

#include <gtest/gtest.h>

// Runs the real application model with fakes at its edges (Google server, browser, address book,
// desktop calendar, link opener, bell, clipboard) and checks both what the calendar services feed
// into it and what it does with their reports. Three of the tests hand FixtureAppModel factories
// for the services, call start, drive the calendar model and end with stop; the onboarding test
// works on a model that is not started. The fakes are locals declared before the model, because
// the services keep pointers to them and must be destroyed first. Work that goes over the event
// loop is awaited with spinUntil, and a check without a wait claims that the effect is already
// there.
TEST(CalendarServicesTest, TheModelStartsItsCalendarsAndTheirMessagesReachTheStatusLine)
{
    FakeGoogleServer server;
    FakeBrowser browser;
    FakeAddressBook addressBook;
    // Must be set before requestContacts near the end of the test, which expects to be granted.
    addressBook.grantOnRequest = true;
    MemoryClipboard clipboard;
    FakeDesktopBell bell;
    // Both pointers only observe: the services own the two fakes, so the pointers are good only
    // while the model lives. The factory below fills them in.
    FakeDesktopCalendar* store = nullptr;
    FakeLinkOpener* opener = nullptr;
    FixtureAppModel::Options options;
    options.makeGoogle = [&]() -> std::unique_ptr<GoogleServicing> {
        GoogleAccountServices::Options o;
        o.config = server.config();
        o.defaults = &UserDefaults::standard(); // the fixture's own, installed before its services are made
        o.openBrowser = browser.opener();
        o.addressBook = &addressBook;
        return std::make_unique<GoogleAccountServices>(std::move(o));
    };
    options.makeCalendar = [&]() -> std::unique_ptr<CalendarServicing> {
        auto s = std::make_unique<FakeDesktopCalendar>();
        // Taken before the move into the options, after which s is empty.
        store = s.get();
        DesktopEvent e;
        e.identifier = QStringLiteral("mac-1");
        e.title = QStringLiteral("Design review");
        // Beyond the island's 30 minutes: its calendar rule would make the event's record before the Meet link.
        e.start = QDateTime::currentDateTime().addSecs(2400);
        e.end = e.start.addSecs(1800);
        // The host differs from that of the link Google's fake hands out later (meet.example). The
        // code abc-defg-hij is what the two have in common, and the record is still expected under
        // this event's key.
        e.url = QStringLiteral("https://meet.google.com/abc-defg-hij");
        s->stored = {e};
        auto o = std::make_unique<FakeLinkOpener>();
        opener = o.get();
        // The options are filled by position, so the order here must follow the struct's members.
        // The bell comes last, which lets the tests below leave it out.
        return std::make_unique<DesktopCalendarServices>(
            DesktopCalendarServices::Options{std::move(s), std::move(o), &clipboard, nullptr, nullptr, nullptr, {}, false, &bell});
    };
    FixtureAppModel app(options);
    AppModel& model = app.model();
    model.start();
    CalendarModel* calendar = model.calendar().calendarModel();
    // An assertion rather than an expectation, since the pointer is dereferenced below.
    ASSERT_NE(calendar, nullptr);
    // The first load runs after start returns; the next meeting reaches the model's readers.
    ASSERT_TRUE(spinUntil([&] { return model.calendar().nextMeeting().has_value(); }));
    EXPECT_EQ(model.calendar().nextMeeting()->id, QStringLiteral("mac-1"));
    // The event was set 2400 seconds ahead, and a little of that has passed by now. Cutting the
    // rest down to whole minutes would give 39, so the countdown has to round up to 40.
    EXPECT_EQ(calendar->menuBarCountdown().value_or("none"), QStringLiteral("in 40m"));

    // Not signed in: the shortcut's message is the model's status.
    model.calendar().createMeeting(MeetingSource::panel);
    EXPECT_EQ(model.statusLine()->status(), StatusMessage::error(QStringLiteral("Sign in first")));
    // The panel's button says so quietly; the global shortcut, pressed in another application, also sounds the
    // desktop's alert, once per press.
    EXPECT_EQ(bell.rings, 0);
    model.calendar().createMeeting(MeetingSource::hotkey);
    // The text is the same as after the panel's press, so the bell count is what tells the two
    // sources apart.
    EXPECT_EQ(model.statusLine()->status(), StatusMessage::error(QStringLiteral("Sign in first")));
    EXPECT_EQ(bell.rings, 1);

    // Signed in through the model: the panel's Meet link is copied, recorded and opened.
    model.googleAccount().signIn();
    // Signing in finishes over the event loop. A meeting asked for before that would be refused as
    // above.
    ASSERT_TRUE(spinUntil([&] { return model.googleAccount().isSignedIn(); }));
    model.calendar().createMeeting(MeetingSource::panel);
    // The clipboard, the last link, the record and the opener are read below without another wait,
    // so all of them have to be done by the time this message shows.
    ASSERT_TRUE(spinUntil([&] { return model.statusLine()->status().text == QStringLiteral("Copied to clipboard"); }));
    EXPECT_EQ(clipboard.text(), QStringLiteral("https://meet.example/abc-defg-hij"));
    EXPECT_EQ(model.googleAccount().lastMeetingURL().value_or(QString()), QStringLiteral("https://meet.example/abc-defg-hij"));
    // The desktop event carries the same Meet link, so the new record is tied to it at once.
    Meeting* recorded = model.store().fetch(QStringLiteral("event:mac-1"));
    ASSERT_NE(recorded, nullptr);
    // The record holds the link that was just made, not the meet.google.com address of the desktop
    // event.
    EXPECT_EQ(recorded->url(), QStringLiteral("https://meet.example/abc-defg-hij"));
    // Counts the whole test, so it also shows that the two refused presses opened nothing.
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(bell.rings, 1); // signed in, nothing is refused

    // Contacts access for people photos goes to the desktop's address books.
    EXPECT_TRUE(QCoro::waitFor(model.accessRequests().requestContacts()));
    EXPECT_EQ(model.settingsPage()->contactPhotoSource(), contactPhotoSource(true, true));
    // Signing out takes the Google meetings off the calendar at once.
    const QDateTime soon = QDateTime::currentDateTimeUtc().addSecs(7200);
    // The answer must be in place before the refresh asks for it. The times are in UTC, so their
    // ISO text carries its zone; the meeting starts in two hours and lasts 30 minutes.
    server.standing[QStringLiteral("/calendar/v3/calendars/primary/events")] = {
        200, QStringLiteral(R"({"items":[{"id":"g-1","summary":"Board prep","start":{"dateTime":"%1"},"end":{"dateTime":"%2"}}]})")
                 .arg(soon.toString(Qt::ISODate), soon.addSecs(1800).toString(Qt::ISODate))
                 .toUtf8()};
    // The completion callback is empty, so the test watches the list itself for the answer.
    calendar->refreshGoogleCalendar(std::function<void()>());
    // The list must fill first, or finding it empty after the sign-out would prove nothing.
    ASSERT_TRUE(spinUntil([&] { return !calendar->googleMeetings().empty(); }));
    model.googleAccount().signOut();
    ASSERT_TRUE(spinUntil([&] { return !model.googleAccount().isSignedIn(); }));
    // Read without a wait: the meetings have to be gone by the time the account reports itself
    // signed out.
    EXPECT_TRUE(calendar->googleMeetings().empty());
    model.stop();
    (void)store;
}

// Completes a replayed onboarding and looks at two results: the settings record it as finished,
// and search can be opened again, which serves as the sign that the replay has ended.
TEST(CalendarServicesTest, CompletingOnboardingRecordsTheReadyStepWithoutAsking)
{
    FixtureAppModel app;
    app->firstRun()->setReplaying(true);
    app->firstRun()->complete(false);
    EXPECT_EQ(app->settings().onboardingStep, 6);
    EXPECT_TRUE(app->settings().hasCompletedOnboarding);
    app->appSearchHost().openSearch(QStringLiteral("all"), false);
    EXPECT_TRUE(app->navigation().searchOpen()) << "search opens again once the replay is over";
}

TEST(CalendarServicesTest, GrantingCalendarAccessReadsThePermissionsAgainAtOnce)
{
    // Shared between the test and the probe inside the watcher, so a value changed here is what
    // the next read returns.
    auto answers = std::make_shared<FakePermissionAnswers>();
    FakeDesktopCalendar* store = nullptr;
    FixtureAppModel::Options options;
    options.makePermissions = [answers] {
        Permissions::Options po;
        po.pollMs = 3600 * 1000; // only a direct read can bring the change within the test
        po.openPane = [](SystemSettings::Pane) {};
        po.startDetached = [](const QString&, const QStringList&) { return false; };
        return std::make_unique<PermissionWatch>(std::make_unique<FakePermissionProbe>(answers), UserDefaults::standard(),
                                                 std::move(po));
    };
    MemoryClipboard clipboard;
    options.makeCalendar = [&]() -> std::unique_ptr<CalendarServicing> {
        auto s = std::make_unique<FakeDesktopCalendar>();
        // Access is still undecided, so granting it has to go through a request to the store,
        // which is counted below.
        s->accessState = DesktopCalendar::Access::notDetermined;
        store = s.get();
        return std::make_unique<DesktopCalendarServices>(DesktopCalendarServices::Options{
            std::move(s), std::make_unique<FakeLinkOpener>(), &clipboard, nullptr, nullptr, nullptr, {}, false});
    };
    FixtureAppModel app(options);
    AppModel& model = app.model();
    model.start();
    Permissions* watcher = model.permissions().watcher();
    ASSERT_NE(watcher, nullptr);
    // Waits for the first read, so that the state below comes from an answer and the later change
    // needs a second read.
    ASSERT_TRUE(spinUntil([&] { return answers->reads > 0; }));
    EXPECT_EQ(watcher->state(Permissions::Kind::calendar), Permissions::State::needed);

    // The desktop grants the calendars when asked; the watcher learns it from the grant, not an hour later.
    answers->calendar = DesktopGrant::granted;
    // The new answer is set before this call, because the permissions are read again during it;
    // set afterwards, that read would still find the old one.
    model.calendar().calendarModel()->grantCalendarAccess();
    EXPECT_EQ(store->accessRequests, 1);
    // No event loop runs between the grant and this line, so the state must have changed inside
    // the call.
    EXPECT_EQ(watcher->state(Permissions::Kind::calendar), Permissions::State::granted);
    model.stop();
}

// Emits the calendar model's signals by hand, one row at a time, and checks what the application
// model did about each.
TEST(CalendarServicesTest, TheModelDoesWhatItsCalendarsReport)
{
    MemoryClipboard clipboard;
    FixtureAppModel::Options options;
    options.makeCalendar = [&]() -> std::unique_ptr<CalendarServicing> {
        return std::make_unique<DesktopCalendarServices>(DesktopCalendarServices::Options{
            std::make_unique<FakeDesktopCalendar>(), std::make_unique<FakeLinkOpener>(), &clipboard, nullptr, nullptr, nullptr, {}, false});
    };
    FixtureAppModel app(options);
    AppModel& model = app.model();
    Meeting* weekly = app.addMeeting(QStringLiteral("event:weekly"), QStringLiteral("Weekly"));
    model.start();
    CalendarModel* calendar = model.calendar().calendarModel();
    ASSERT_NE(calendar, nullptr);

    // Looks only at the newest notification, and compares its title and sound but not its body.
    auto lastPosted = [&](const QString& title, bool sound) {
        const auto& posted = app.notifications->posted;
        return !posted.empty() && posted.back().title == title && posted.back().sound == sound;
    };
    // One row: report emits a signal, and done tells whether its effect is visible. done must be
    // false before the report and true straight after it.
    struct Case {
        const char* name;
        std::function<void()> report;
        std::function<bool()> done;
    };
    // The rows share one model and run in order, and some build on earlier ones. Disarming, for
    // example, needs the meeting armed just before, or the island would already have none.
    const Case cases[] = {
        {"a status line",
         [&] { emit calendar->statusReported(CalendarMessage{QStringLiteral("Link ready"), CalendarMessage::Kind::ok}); },
         [&] { return model.statusLine()->status() == StatusMessage::ok(QStringLiteral("Link ready")); }},
        {"a meeting's notification, silent",
         [&] { emit calendar->meetingNotificationReported(QStringLiteral("Meeting detected"), QStringLiteral("b"), weekly->key()); },
         [&] { return lastPosted(QStringLiteral("Meeting detected"), false); }},
        {"a plain notification, with sound",
         [&] { emit calendar->notificationReported(QStringLiteral("Connect Google"), QStringLiteral("b")); },
         [&] { return lastPosted(QStringLiteral("Connect Google"), true); }},
        {"an island notice",
         [&] { emit calendar->noticeReported(QStringLiteral("link"), QStringLiteral("Link copied"), 2); },
         [&] { return model.island().notice() == QStringLiteral("Link copied"); }},
        {"arming for a joined meeting", [&] { emit calendar->islandArmWanted(weekly); },
         [&] { return model.island().meeting() == weekly; }},
        {"disarming", [&] { emit calendar->islandDisarmWanted(QStringLiteral("its event was removed")); },
         [&] { return model.island().meeting() == nullptr; }},
        // Before a meeting opens, which shows the main window too.
        {"the main window", [&] { emit calendar->showMainWanted(); }, [&] { return app.windows->mainShown == 1; }},
        {"opening a meeting", [&] { emit calendar->meetingOpenWanted(weekly); },
         [&] { return model.navigation().currentMeeting() == weekly && model.navigation().tab() == WorkspaceTab::Overview; }},
        {"the success pulse", [&] { emit calendar->meetingMade(); }, [&] { return model.successPulse() == 1; }},
        {"a quick link", [&] { emit calendar->meetingLinkCreated(QStringLiteral("https://meet.example/q")); },
         [&] { return model.googleAccount().lastMeetingURL() == QStringLiteral("https://meet.example/q"); }},
        {"a warm link waiting", [&] { emit calendar->warmLinkChecked(true); }, [&] { return model.googleAccount().hasWarmLink(); }},
        {"a settings change",
         [&] {
             // The signal carries a whole Settings value, so the row starts from a copy of the
             // current one and changes a single field; a fresh value would reset the others.
             Settings s = model.settings();
             s.defaultMeetingMinutes = 45;
             emit calendar->settingsChangeWanted(s);
         },
         [&] { return model.settings().defaultMeetingMinutes == 45; }},
    };
    for (const Case& c : cases) {
        // Expectations rather than assertions, so one failing row does not hide the results of the
        // rest.
        EXPECT_FALSE(c.done()) << c.name << ": already so before the report";
        c.report();
        // Checked without turning the event loop, so the model must handle the signal within the
        // emit; a queued connection would fail here.
        EXPECT_TRUE(c.done()) << c.name;
    }
    model.stop();
}
