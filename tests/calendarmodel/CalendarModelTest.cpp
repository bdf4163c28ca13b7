// The calendar model on virtual time: merging the desktop calendar (a fake store) with Google (the loopback fake
// server), the refresh loops, invitations, the countdown, removal, quick Meet links and booking.
#include "doubles/FakeLinkOpener.h"
#include "calendar/CalendarAgenda.h"
#include "calendarmodel/CalendarModel.h"
#include "services/Paster.h"
#include "doubles/FakeActiveWindows.h"
#include "doubles/FakeDesktopCalendar.h"
#include "doubles/FakeKeyPoster.h"
#include "google/FakeGoogle.h"
#include "google/GoogleCalendarService.h"
#include "google/MeetService.h"
#include "library/MeetingStore.h"
#include "platform/Clipboard.h"
#include "support/LogCapture.h"
#include "support/SpinUntil.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QDateTime T0 = QDateTime::fromString(QStringLiteral("2030-03-04T08:00:00Z"), Qt::ISODate);

DesktopEvent desktop(const QString& id, const QString& title, qint64 fromMin, qint64 toMin)
{
    DesktopEvent e;
    e.identifier = id;
    e.title = title;
    e.start = T0.addSecs(fromMin * 60);
    e.end = T0.addSecs(toMin * 60);
    return e;
}

QJsonObject googleEvent(const QString& id, const QString& title, qint64 fromMin, qint64 toMin, const QString& hangout = {})
{
    QJsonObject e{{"id", id},
                  {"summary", title},
                  {"start", QJsonObject{{"dateTime", T0.addSecs(fromMin * 60).toString(Qt::ISODate)}}},
                  {"end", QJsonObject{{"dateTime", T0.addSecs(toMin * 60).toString(Qt::ISODate)}}}};
    if (!hangout.isEmpty())
        e["hangoutLink"] = hangout;
    return e;
}

QByteArray list(const QJsonArray& items) { return QJsonDocument(QJsonObject{{"items", items}}).toJson(); }


const QString eventsPath = QStringLiteral("/calendar/v3/calendars/primary/events");

class CalendarModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        time.clock.setNow(T0);
        auth.storeRefreshToken();
        auth.grant({"/auth/calendar.events", "/auth/contacts.readonly"});
        auth.auth->setAccessTokenForTesting(QStringLiteral("warm"), T0.addSecs(36'000));
        server.standing[eventsPath] = {200, list({})};
        MeetingStore::Options o;
        o.supportFolder = dir.path();
        o.inMemory = true;
        o.autosave = false;
        library = std::make_unique<MeetingStore>(o);
        google = std::make_unique<GoogleCalendarService>(*auth.auth);
        meet = std::make_unique<MeetService>(*auth.auth);
    }

    void make()
    {
        CalendarModel::Options o;
        o.store = &store;
        o.google = google.get();
        o.meet = meet.get();
        o.library = library.get();
        o.defaults = &auth.defaults;
        o.clipboard = &clipboard;
        o.opener = &opener;
        o.findBrowser = [] { return std::optional<DefaultBrowser>(); };
        o.windows = &windows;
        CalendarHooks h;
        h.accountEmail = [this]() -> std::optional<QString> { return signedIn ? std::optional<QString>(QStringLiteral("ada@example.com")) : std::nullopt; };
        h.settings = [this] { return settings; };
        h.dismissJoinNudge = [this] { ++nudgesDismissed; };
        h.askForPasteAccess = [this] { ++accessAsks; };
        h.holdFocus = [this](const ActiveWindows::Window& w, double seconds) { held.push_back({w.name, seconds}); };
        h.paste = [this](const QString& text, std::function<void(CalendarHooks::Paste)> done) {
            paster.pasteIntoFrontmostApp(text, [done](Paster::PasteOutcome o) {
                done(o.kind == Paster::PasteOutcome::Kind::pasted ? CalendarHooks::Paste::pasted
                     : o.kind == Paster::PasteOutcome::Kind::needsAccessibility ? CalendarHooks::Paste::needsAccessibility
                                                                                  : CalendarHooks::Paste::failed);
            });
        };
        model = std::make_unique<CalendarModel>(std::move(o), std::move(h));
        CalendarModel* m = model.get();
        QObject::connect(m, &CalendarModel::statusReported, [this](const CalendarMessage& message) { statuses.push_back(message); });
        QObject::connect(m, &CalendarModel::meetingNotificationReported,
                         [this](const QString& title, const QString& body, const QString& key) {
                             notifications.push_back({title, body, key});
                         });
        QObject::connect(m, &CalendarModel::notificationReported,
                         [this](const QString& title, const QString&) { notifications.push_back({title, {}, {}}); });
        QObject::connect(m, &CalendarModel::settingsChangeWanted, [this](const Settings& s) { settings = s; });
        QObject::connect(m, &CalendarModel::meetingMade, [this] { ++pulses; });
        QObject::connect(m, &CalendarModel::noticeReported,
                         [this](const QString&, const QString& text, double) { notices.push_back(text); });
    }

    // Lets the loopback requests of the model finish: the server has had them and the model has read the replies
    // (on a busy machine a reply can take far longer to travel back than to be asked for).
    void settle(int requests)
    {
        ASSERT_TRUE(spinUntil([&] { return static_cast<int>(server.requests.size()) >= requests && auth.answered >= requests; }, 10'000))
            << server.requests.size() << " asked, " << auth.answered << " answered";
    }

    QStringList upcomingIDs() const
    {
        QStringList out;
        for (const CalendarMeeting& m : model->upcoming())
            out << m.id;
        return out;
    }

    struct Note {
        QString title, body, key;
    };
    ScopedVirtualTime time;
    QTemporaryDir dir;
    FakeGoogleServer server;
    AuthFixture auth{server};
    FakeDesktopCalendar store;
    std::unique_ptr<MeetingStore> library;
    std::unique_ptr<GoogleCalendarService> google;
    std::unique_ptr<MeetService> meet;
    MemoryClipboard clipboard;
    FakeLinkOpener opener;
    FakeActiveWindows windows;
    FakeKeyPoster keys;
    Paster paster{keys, clipboard, &windows};
    QStringList notices;
    int accessAsks = 0;
    std::vector<std::pair<QString, double>> held;
    Settings settings;
    bool signedIn = true;
    int pulses = 0;
    int nudgesDismissed = 0;
    std::vector<CalendarMessage> statuses;
    std::vector<Note> notifications;
    std::unique_ptr<CalendarModel> model;
};

} // namespace

TEST_F(CalendarModelTest, MergesBothSourcesAndRefreshesOnItsLoops)
{
    store.stored = {desktop("mac-1", "Weekly sync", 60, 90), desktop("mac-2", "Design review", 300, 330)};
    DesktopEvent declined = desktop("mac-3", "Vendor pitch", 120, 150);
    declined.participants = {{QStringLiteral("Me"), QStringLiteral("mailto:ada@example.com"), DesktopParticipant::Status::declined, true}};
    store.stored.push_back(declined);
    server.standing[eventsPath] = {200, list({googleEvent("g-1", "weekly SYNC", 60, 90),
                                              googleEvent("g-2", "Customer call", 200, 230, "https://meet.google.com/abc-defg-hij")})};
    make();
    model->startCalendar();
    settle(1);
    // The Google copy of the desktop meeting drops; the declined one is hidden.
    EXPECT_EQ(upcomingIDs(), (QStringList{"mac-1", "g-2", "mac-2"}));
    // A meeting with a link beats an earlier one without, within a day.
    ASSERT_TRUE(model->nextMeeting());
    EXPECT_EQ(model->nextMeeting()->id, QStringLiteral("g-2"));
    EXPECT_FALSE(model->menuBarCountdown()); // more than two hours away
    EXPECT_TRUE(model->googleFetchedOnce());

    // The desktop timer re-reads after 30 s; the store's change notification at once.
    store.stored.push_back(desktop("mac-4", "Late add", 400, 430));
    const int resets = store.resets;
    time.clock.advance(29'000);
    EXPECT_FALSE(upcomingIDs().contains("mac-4"));
    time.clock.advance(1'000);
    EXPECT_TRUE(upcomingIDs().contains("mac-4"));
    EXPECT_GT(store.resets, resets);
    store.stored.push_back(desktop("mac-5", "Another", 500, 530));
    store.emitChanged();
    EXPECT_TRUE(upcomingIDs().contains("mac-5"));

    // The Google timer reads again; an unchanged answer recomputes nothing.
    const int reads = server.count(eventsPath);
    server.standing[eventsPath] = {200, list({googleEvent("g-2", "Customer call", 200, 230, "https://meet.google.com/abc-defg-hij"),
                                              googleEvent("g-3", "Board prep", 600, 630)})};
    time.clock.advance(30'000);
    settle(static_cast<int>(server.requests.size()) + 1);
    EXPECT_TRUE(upcomingIDs().contains("g-3"));

    // Activation reads both at once; a failing Google read keeps the last events.
    server.standing[eventsPath] = {500, R"({"error":{"message":"Backend Error"}})"};
    model->applicationActivated();
    settle(static_cast<int>(server.requests.size()) + 1);
    EXPECT_TRUE(upcomingIDs().contains("g-3"));

    // Wake from sleep the same; stopping ends the loops.
    model->stop();
    const int afterStop = server.count(eventsPath);
    time.clock.advance(120'000);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(server.count(eventsPath), afterStop);
}

// The desktop's calendars answer their reads later and in any order: the newest answer asked for wins, an older
// one arriving after it is let go, and one arriving after the model is gone does nothing.
TEST_F(CalendarModelTest, BackgroundReadsOfTheDesktopCalendarsApplyNewestFirst)
{
    signedIn = false;
    auth.grant({});
    store.stored = {desktop("mac-1", "Weekly sync", 60, 90)};
    make();
    model->startCalendar();
    ASSERT_EQ(upcomingIDs(), QStringList{"mac-1"});
    store.holdReads = true;
    const auto askWith = [&](std::vector<DesktopEvent> events) {
        store.stored = std::move(events);
        model->refreshCalendar();
    };
    askWith({desktop("mac-1", "Weekly sync", 60, 90), desktop("mac-2", "Design review", 300, 330)}); // read 0
    askWith({desktop("mac-3", "Board prep", 120, 150)});                                              // read 1
    askWith({desktop("mac-3", "Board prep", 120, 150), desktop("mac-4", "Retro", 400, 430)});         // read 2
    ASSERT_EQ(store.heldReads.size(), 3u);
    EXPECT_EQ(upcomingIDs(), QStringList{"mac-1"}) << "nothing shows before an answer";

    // Answers in the order 1, 0, 2: read 1 shows; read 0, asked before it, is let go; read 2 shows.
    store.answer(1);
    EXPECT_EQ(upcomingIDs(), QStringList{"mac-3"});
    store.answer(0);
    EXPECT_EQ(upcomingIDs(), QStringList{"mac-3"}) << "an older read answered after a newer one";
    store.answer(2);
    EXPECT_EQ(upcomingIDs(), (QStringList{"mac-3", "mac-4"}));
    ASSERT_TRUE(model->nextMeeting());
    EXPECT_EQ(model->nextMeeting()->id, QStringLiteral("mac-3"));

    // A read still out when the model goes answers into nothing.
    askWith({});
    model.reset();
    store.answer(3);
}

TEST_F(CalendarModelTest, CountdownTextsChangeAtMinuteBoundaries)
{
    signedIn = false;
    auth.grant({});
    time.clock.setNow(T0.addSecs(-30)); // 07:59:30
    store.stored = {desktop("soon", "Standup", 25, 40)};
    make();
    model->refreshCalendar();
    model->startCountdown();
    // 25 minutes 30 seconds away rounds up.
    EXPECT_EQ(model->menuBarCountdown().value_or("none"), QStringLiteral("in 26m"));
    time.clock.advance(29'000); // 07:59:59, no boundary yet
    EXPECT_EQ(model->menuBarCountdown().value_or("none"), QStringLiteral("in 26m"));
    time.clock.advance(1'000); // 08:00:00
    EXPECT_EQ(model->menuBarCountdown().value_or("none"), QStringLiteral("in 25m"));
    time.clock.advance(25 * 60'000 + 20'000); // running
    EXPECT_EQ(model->menuBarCountdown().value_or("none"), QStringLiteral("15m left"));

    // The rules of the text at whole seconds where the roundings meet.
    const auto at = [](qint64 seconds) {
        CalendarMeeting m;
        m.start = T0.addSecs(seconds);
        m.end = m.start.addSecs(1800);
        return CalendarAgenda::countdown(m, T0).value_or(QStringLiteral("none"));
    };
    EXPECT_EQ(at(30), QStringLiteral("in 1m"));
    EXPECT_EQ(at(60), QStringLiteral("in 1m"));
    EXPECT_EQ(at(61), QStringLiteral("in 2m"));
    EXPECT_EQ(at(7200), QStringLiteral("in 2h"));
    EXPECT_EQ(at(7201), QStringLiteral("none"));
    EXPECT_EQ(at(-1780), QStringLiteral("1m left"));
    // Where the two roundings meet: the countdown rounds the fraction up, the relative start whole seconds.
    CalendarMeeting m;
    m.end = T0.addSecs(7200);
    for (const auto& [ms, countdown, relative] : std::vector<std::tuple<qint64, const char*, const char*>>{
             {59'900, "in 1m", "in <1m"}, {60'000, "in 1m", "in 1m"}, {60'500, "in 2m", "in 1m"}, {61'000, "in 2m", "in 2m"}}) {
        m.start = T0.addMSecs(ms);
        EXPECT_EQ(CalendarAgenda::countdown(m, T0).value_or("none"), QString::fromUtf8(countdown)) << ms;
        EXPECT_EQ(m.relativeStart(T0), QString::fromUtf8(relative)) << ms;
    }
}

TEST_F(CalendarModelTest, InvitationsAreSeededThenAnnouncedOnce)
{
    DesktopEvent invite = desktop("inv-1", "Roadmap <b>review</b>", 120, 150);
    invite.organizer = DesktopParticipant{QStringLiteral("Carol"), QStringLiteral("mailto:carol@example.com"), {}, false};
    invite.participants = {{QStringLiteral("Me"), QStringLiteral("mailto:ada@example.com"), DesktopParticipant::Status::pending, true}};
    store.stored = {invite};
    server.hold = true;
    make();
    model->startCalendar();
    // Before the first Google read nothing is recorded.
    EXPECT_TRUE(model->invitations().empty());
    EXPECT_FALSE(auth.defaults.value("invitations.seeded").toBool());
    server.hold = false;
    ASSERT_TRUE(spinUntil([&] { return model->googleFetchedOnce(); }));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    time.clock.advance(30'000); // the next refresh seeds
    EXPECT_TRUE(auth.defaults.value("invitations.seeded").toBool());
    ASSERT_EQ(model->invitations().size(), 1u);
    EXPECT_TRUE(model->newInvitationIDs().isEmpty());
    EXPECT_TRUE(notifications.empty());

    // A new invitation after seeding: one notification, escaped, and its id highlighted.
    DesktopEvent second = invite;
    second.identifier = "inv-2";
    second.start = T0.addSecs(14'400);
    second.end = T0.addSecs(16'200);
    store.stored.push_back(second);
    store.emitChanged();
    ASSERT_EQ(upcomingIDs(), (QStringList{"inv-1", "inv-2"}));
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].title, QStringLiteral("Meeting detected · in 4h"));
    EXPECT_EQ(notifications[0].body,
              QStringLiteral("Roadmap &lt;b&gt;review&lt;/b&gt;. Open Mivo to prepare talking points, files, and research."));
    EXPECT_TRUE(notifications[0].key.startsWith("event:"));
    EXPECT_TRUE(model->newInvitationIDs().contains("inv-2"));
    store.emitChanged();
    EXPECT_EQ(notifications.size(), 1u);

    // Hiding keeps it away on later refreshes.
    model->dismissInvitation(model->invitations().back());
    store.emitChanged();
    ASSERT_EQ(model->invitations().size(), 1u);
    EXPECT_EQ(model->invitations()[0].id, QStringLiteral("inv-1"));
    EXPECT_FALSE(model->newInvitationIDs().contains("inv-2"));
}

TEST_F(CalendarModelTest, RemovalHidesTheMeetingFromBothSourcesForAnHour)
{
    store.stored = {desktop("mac-1", "Weekly sync", 60, 90)};
    server.standing[eventsPath] = {200, list({googleEvent("g-9", "Weekly Sync", 60, 90)})};
    make();
    model->startCalendar();
    settle(1);
    ASSERT_EQ(upcomingIDs(), QStringList{"mac-1"});
    // The store refuses: the message, nothing hidden.
    store.refuseRemoval = true;
    model->deleteScheduledMeeting(model->upcoming()[0]);
    ASSERT_TRUE(spinUntil([&] { return !statuses.empty(); }));
    EXPECT_EQ(statuses.back().kind, CalendarMessage::Kind::error);
    EXPECT_TRUE(model->removedEvents().empty());
    store.refuseRemoval = false;
    model->deleteScheduledMeeting(model->upcoming()[0]);
    ASSERT_TRUE(spinUntil([&] { return statuses.back().text == QStringLiteral("Removed from calendar"); }));
    // Google still lists its copy; it stays hidden.
    EXPECT_TRUE(upcomingIDs().isEmpty());
    EXPECT_EQ(nudgesDismissed, 1);
    time.clock.advance(3'600'000);
    model->refreshCalendar();
    EXPECT_EQ(upcomingIDs(), QStringList{"g-9"});
    // The setup tour's pretend meeting is never removed.
    CalendarMeeting sample;
    sample.id = MeetingStore::sampleCalendarEventID;
    const auto before = statuses.size();
    model->deleteScheduledMeeting(sample);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(statuses.size(), before);
}

TEST_F(CalendarModelTest, QuickMeetLinkIsCopiedRecordedAndOpenedOnce)
{
    make();
    // Twice in quick succession: one link, one record.
    model->createMeeting(MeetingSource::panel);
    model->createMeeting(MeetingSource::panel);
    ASSERT_TRUE(spinUntil([&] { return !model->isCreatingMeeting(); }));
    // One space for the link (and the next one made in advance).
    const int spaces = server.count("/v2/spaces");
    EXPECT_LE(spaces, 2);
    EXPECT_EQ(clipboard.writes, 1);
    EXPECT_EQ(clipboard.text(), QStringLiteral("https://meet.example/abc-defg-hij"));
    ASSERT_NE(library->fetch("link:abc-defg-hij"), nullptr);
    EXPECT_EQ(statuses.back(), (CalendarMessage{"Copied to clipboard", CalendarMessage::Kind::ok}));
    EXPECT_EQ(pulses, 1);
    // From the panel the browser opens in front; "authuser" goes to Google's hosts only.
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_TRUE(opener.opened[0].second);
    EXPECT_FALSE(opener.opened[0].first.toString().contains("authuser"));

    // Not signed in: the status only, nothing requested.
    signedIn = false;
    model->createMeeting(MeetingSource::hotkey);
    EXPECT_EQ(statuses.back(), (CalendarMessage{"Sign in first", CalendarMessage::Kind::error}));
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ(notifications.back().title, QStringLiteral("Connect Google for Meet links"));
    EXPECT_EQ(server.count("/v2/spaces"), spaces);
}

TEST_F(CalendarModelTest, BookingThroughGoogleReKeysTheLinkRecord)
{
    server.standing[eventsPath] = {200, list({})};
    server.script(eventsPath, {200, list({})}); // first read
    make();
    model->startCalendar();
    settle(1);
    model->openFindTime();
    ASSERT_TRUE(model->showFindTime());
    model->setSchedulerInviteeDraft("Bo@Example.com");
    server.script(eventsPath, {200, R"({"id":"evt-1","hangoutLink":"https://meet.google.com/xyz-abcd-efg"})"});
    model->confirmSchedule();
    model->confirmSchedule(); // ignored while the first runs
    ASSERT_TRUE(spinUntil([&] { return model->schedulerMessage() && model->schedulerMessage()->kind == CalendarMessage::Kind::ok; }));
    EXPECT_EQ(model->schedulerMessage()->text, QStringLiteral("Invite sent to bo@example.com"));
    Meeting* booked = library->fetch("event:evt-1");
    ASSERT_NE(booked, nullptr);
    EXPECT_EQ(booked->title(), QStringLiteral("Meeting with bo"));
    EXPECT_EQ(library->fetch("link:xyz-abcd-efg"), nullptr);
    EXPECT_EQ(clipboard.text(), QStringLiteral("https://meet.google.com/xyz-abcd-efg"));
    EXPECT_TRUE(upcomingIDs().contains("evt-1"));
    int inserts = 0;
    for (const auto& r : server.to(eventsPath))
        inserts += r.method == "POST";
    EXPECT_EQ(inserts, 1);
    // The sheet closes 0.9 s later.
    time.clock.advance(900);
    ASSERT_TRUE(spinUntil([&] { return !model->showFindTime(); }));
    EXPECT_FALSE(model->isScheduling());
}

TEST_F(CalendarModelTest, BookingLocallyWithoutGoogleGivesEachBookingItsOwnRecord)
{
    signedIn = false;
    auth.grant({});
    make();
    model->refreshCalendar();
    for (int round = 0; round < 2; ++round) {
        model->openFindTime();
        model->confirmSchedule();
        ASSERT_TRUE(spinUntil([&] { return model->schedulerMessage() && model->schedulerMessage()->kind == CalendarMessage::Kind::ok; }));
        EXPECT_EQ(model->schedulerMessage()->text, QStringLiteral("Added to your calendar"));
        time.clock.advance(900);
        ASSERT_TRUE(spinUntil([&] { return !model->isScheduling(); }));
    }
    ASSERT_EQ(store.saved.size(), 2u);
    EXPECT_EQ(store.saved[0].title, QStringLiteral("Meeting"));
    EXPECT_FALSE(store.saved[0].url.has_value());
    // Two bookings without a link are two records, each under its own event.
    ASSERT_NE(library->fetch("event:saved-1"), nullptr);
    ASSERT_NE(library->fetch("event:saved-2"), nullptr);
    EXPECT_NE(library->fetch("event:saved-1"), library->fetch("event:saved-2"));
    EXPECT_TRUE(clipboard.text().isEmpty());

    // No writable calendar: the store's sentence, the sheet stays open.
    store.writable = false;
    model->openFindTime();
    model->setSchedulerTitle("Retro");
    model->confirmSchedule();
    ASSERT_TRUE(spinUntil([&] { return model->schedulerMessage() && model->schedulerMessage()->kind == CalendarMessage::Kind::error; }));
    EXPECT_EQ(model->schedulerMessage()->text,
              QStringLiteral("No writable calendar. Add an account in Settings → Online Accounts."));
    EXPECT_TRUE(model->showFindTime());
    EXPECT_EQ(model->schedulerTitle(), QStringLiteral("Retro"));
}

TEST_F(CalendarModelTest, ShortcutLinkIsPastedIntoTheFrontApplication)
{
    windows.add({7, 4242, QStringLiteral("Editor")});
    windows.bringToFront(7);
    settings.openTabInBackground = false;
    make();
    model->createMeeting(MeetingSource::hotkey);
    ASSERT_TRUE(spinUntil([&] { return clipboard.writes >= 1; }));
    time.clock.advance(100); // the paster's settle delay
    ASSERT_TRUE(spinUntil([&] { return !model->isCreatingMeeting(); }));
    EXPECT_EQ(keys.posts, 1);
    EXPECT_EQ(statuses.back(), (CalendarMessage{"Pasted", CalendarMessage::Kind::ok}));
    EXPECT_EQ(notices, QStringList{"Link pasted"});
    // The browser opens behind the editor, which keeps the front for 3 s.
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_FALSE(opener.opened[0].second);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0], (std::pair<QString, double>{"Editor", 3}));
    EXPECT_EQ(library->fetch("link:abc-defg-hij")->source(), QStringLiteral("hotkey"));

    // Without a way to post keys: the link stays copied, the access prompt comes once per run.
    keys.trusted = false;
    for (int i = 0; i < 2; ++i) {
        model->createMeeting(MeetingSource::hotkey);
        ASSERT_TRUE(spinUntil([&] { return !model->isCreatingMeeting(); }));
        EXPECT_EQ(statuses.back(), (CalendarMessage{"Copied — allow Accessibility to auto-paste", CalendarMessage::Kind::error}));
    }
    EXPECT_EQ(accessAsks, 1);
    EXPECT_EQ(notices.size(), 1);
}

TEST_F(CalendarModelTest, FindTimeOpensAtTheNextSlotAndEditsItsState)
{
    signedIn = false;
    time.clock.setNow(QDateTime(QDate(2030, 3, 4), QTime(10, 7)));
    DesktopEvent busy = desktop("busy", "Busy", 0, 0);
    busy.start = QDateTime(QDate(2030, 3, 4), QTime(10, 45));
    busy.end = QDateTime(QDate(2030, 3, 4), QTime(11, 15));
    DesktopEvent allDay = busy;
    allDay.identifier = "holiday";
    allDay.title = QStringLiteral("Holiday");
    allDay.allDay = true;
    allDay.start = QDate(2030, 3, 4).startOfDay();
    allDay.end = QDate(2030, 3, 5).startOfDay();
    store.stored = {busy, allDay};
    library->attach({{"zoe@example.com", QStringLiteral("Zoe")}, {"ana@northwind.example", QStringLiteral("Ana")},
                     {"yan@example.com", std::nullopt}},
                    library->record(QStringLiteral("https://meet.google.com/aaa-bbbb-ccc"), std::nullopt, MeetingSource::panel));
    settings.defaultMeetingMinutes = 45;
    make();
    model->openFindTime();
    EXPECT_TRUE(model->showFindTime());
    EXPECT_EQ(model->schedulerDays().size(), 30u);
    EXPECT_EQ(model->schedulerDate(), QDate(2030, 3, 4));
    EXPECT_EQ(model->schedulerMinute(), 630); // 10:30
    EXPECT_EQ(model->schedulerDuration(), 45);
    // The all-day event is not on the day's list; the 10:45 meeting clashes with 10:30 for 45 minutes.
    ASSERT_EQ(model->schedulerDayMeetings().size(), 1u);
    ASSERT_TRUE(model->schedulerClash());
    EXPECT_EQ(model->schedulerClash()->id, QStringLiteral("busy"));
    model->setSchedulerDuration(15);
    EXPECT_FALSE(model->schedulerClash());
    EXPECT_EQ(settings.defaultMeetingMinutes, 15); // remembered as the default length

    // Another day keeps the minute; today again after the time passed pushes it forward.
    model->setSchedulerHour(9, false);
    model->selectSchedulerDay(QDate(2030, 3, 5));
    EXPECT_EQ(model->schedulerMinute(), 570);
    EXPECT_TRUE(model->schedulerDayMeetings().empty());
    model->selectSchedulerDay(QDate(2030, 3, 4));
    EXPECT_EQ(model->schedulerMinute(), 630);

    // Suggestions from the library, never the sample attendee; typed drafts become invitees.
    QStringList suggested;
    for (const Attendee& a : model->schedulerSuggestions())
        suggested << a.email;
    EXPECT_TRUE(suggested.contains("zoe@example.com"));
    EXPECT_FALSE(suggested.contains("ana@northwind.example"));
    model->setSchedulerInviteeDraft(QStringLiteral("zo"));
    ASSERT_EQ(model->schedulerSuggestions().size(), 1u);
    EXPECT_EQ(model->schedulerSuggestions()[0].email, QStringLiteral("zoe@example.com"));
    model->setSchedulerInviteeDraft(QStringLiteral("Zoe@Example.com, bo@x.org"));
    EXPECT_EQ(model->schedulerInvitees(), (QStringList{"zoe@example.com", "bo@x.org"}));
    EXPECT_TRUE(model->schedulerInviteeDraft().isEmpty());
    QStringList after;
    for (const Attendee& a : model->schedulerSuggestions())
        after << a.email;
    EXPECT_FALSE(after.contains("zoe@example.com"));
    model->backspaceInvitee();
    EXPECT_EQ(model->schedulerInvitees(), QStringList{"zoe@example.com"});

    // Opening again while shown changes nothing.
    model->openFindTime();
    EXPECT_EQ(model->schedulerInvitees(), QStringList{"zoe@example.com"});
}

TEST_F(CalendarModelTest, QuickMeetingsAreTiedToTheEventBookedWithTheirLink)
{
    Meeting* quick = library->record(QStringLiteral("https://meet.google.com/qqq-wwww-eee"), std::nullopt, MeetingSource::hotkey);
    ASSERT_NE(quick, nullptr);
    DesktopEvent booked = desktop("evt-q", "Catch-up with Zoe", 600, 630);
    booked.notes = QStringLiteral("Join: https://meet.google.com/qqq-wwww-eee");
    booked.participants = {{QStringLiteral("Zoe"), QStringLiteral("mailto:zoe@example.com"), DesktopParticipant::Status::accepted, false}};
    // Another meeting already owns the event's key for a second link: that one is left alone.
    Meeting* other = library->record(QStringLiteral("https://meet.google.com/zzz-xxxx-ccc"), std::nullopt, MeetingSource::panel);
    library->insert(std::make_unique<Meeting>(QStringLiteral("event:evt-z"), QString(), QStringLiteral("Taken"), MeetingSource::calendar));
    DesktopEvent taken = desktop("evt-z", "Taken", 700, 730);
    taken.url = QStringLiteral("https://meet.google.com/zzz-xxxx-ccc");
    store.stored = {booked, taken};
    make();
    model->enrichPendingMeetings();
    EXPECT_EQ(quick->key(), QStringLiteral("event:evt-q"));
    EXPECT_EQ(quick->calendarEventID().value_or(""), QStringLiteral("evt-q"));
    EXPECT_EQ(quick->title(), QStringLiteral("Catch-up with Zoe"));
    EXPECT_EQ(quick->startDate().value_or(QDateTime()), booked.start);
    EXPECT_TRUE(other->key().startsWith("link:"));
}

// The enrichment reads each waiting meeting's weeks in the background, one meeting after the other: a meeting
// tied to an event while its read was out is left alone, a pass asked for during one runs after it, and a read
// answering after the model is gone does nothing.
TEST_F(CalendarModelTest, EnrichmentReadsEachMeetingInTheBackgroundInTurn)
{
    const QString links[] = {QStringLiteral("https://meet.google.com/aaa-bbbb-ccc"), QStringLiteral("https://meet.google.com/ddd-eeee-fff"),
                             QStringLiteral("https://meet.google.com/ggg-hhhh-iii")};
    for (int i = 0; i < 3; ++i) {
        DesktopEvent e = desktop(QStringLiteral("evt-%1").arg(i), QStringLiteral("Event %1").arg(i), 600 + 100 * i, 630 + 100 * i);
        e.notes = QStringLiteral("Join: ") + links[i];
        store.stored.push_back(e);
    }
    Meeting* first = library->record(links[0], std::nullopt, MeetingSource::hotkey);
    Meeting* second = library->record(links[1], std::nullopt, MeetingSource::hotkey);
    ASSERT_TRUE(first && second);
    make();
    store.holdReads = true;
    model->enrichPendingMeetings();
    ASSERT_EQ(store.heldReads.size(), 1u) << "one read at a time";
    model->enrichPendingMeetings(); // during the pass: one more pass after it
    Meeting* third = library->record(links[2], std::nullopt, MeetingSource::hotkey);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(store.heldReads.size(), 1u);

    store.answer(0);
    ASSERT_EQ(store.heldReads.size(), 2u) << "the next meeting's read follows the answer";
    Meeting* done = first->calendarEventID() ? first : second;
    Meeting* waiting = done == first ? second : first;
    EXPECT_TRUE(done->key().startsWith(QStringLiteral("event:evt-")));
    EXPECT_EQ(done->title(), QStringLiteral("Event ") + done->key().right(1));
    // Tied to an event by hand while its read is out: the answer leaves it as it is.
    waiting->setCalendarEventID(QStringLiteral("by-hand"));
    const QString waitingKey = waiting->key();
    store.answer(1);
    EXPECT_EQ(waiting->key(), waitingKey);
    EXPECT_EQ(waiting->calendarEventID().value_or(QString()), QStringLiteral("by-hand"));

    // The second pass finds the meeting recorded during the first.
    ASSERT_EQ(store.heldReads.size(), 3u);
    store.answer(2);
    EXPECT_EQ(third->key(), QStringLiteral("event:evt-2"));
    EXPECT_EQ(store.heldReads.size(), 3u) << "no third pass";

    // A read out when the model goes answers into nothing.
    library->record(QStringLiteral("https://meet.google.com/jjj-kkkk-lll"), std::nullopt, MeetingSource::hotkey);
    model->enrichPendingMeetings();
    ASSERT_EQ(store.heldReads.size(), 4u);
    model.reset();
    store.answer(3);
}

TEST_F(CalendarModelTest, WritesItsSummaryLogLinesOnlyWhenTheyWouldDiffer)
{
    LogCapture log;
    server.standing[eventsPath] = {200, list({googleEvent("g-1", "Weekly sync", 60, 90), googleEvent("g-2", "Customer call", 200, 230)})};
    make();
    EXPECT_EQ(model->lastLoggedGoogleCount(), -1) << "the first read always logs";
    EXPECT_EQ(model->invitationLogState(), std::make_pair(-1, -1));
    model->startCalendar();
    settle(1);
    EXPECT_EQ(model->lastLoggedGoogleCount(), 2);
    time.clock.advance(30'000); // the first refresh after the Google read counts the invitations
    EXPECT_EQ(model->invitationLogState(), std::make_pair(2, 0));

    // The same answers again: nothing new in the log.
    bool done = false;
    model->refreshGoogleCalendar([&] { done = true; });
    ASSERT_TRUE(spinUntil([&] { return done; }));
    time.clock.advance(30'000);
    const QStringList lines = log.messages();
    EXPECT_EQ(lines.filter(QStringLiteral("2 event(s) in next 31d")).size(), 1) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("2 events in next 14d")).size(), 1) << lines.join('\n').toStdString();
}

// Joining (the island's Join, the reminder's, the cards'): only web addresses open, the account goes along only
// to Google's own pages, and the island is armed for the meeting's record either way.
TEST_F(CalendarModelTest, JoiningOpensOnlyWebAddressesWithTheAccountOnlyOnGoogleHosts)
{
    struct Case {
        const char* link;
        std::optional<QString> opened;
    };
    const Case cases[] = {
        {"https://meet.google.com/abc-defg-hij", QStringLiteral("https://meet.google.com/abc-defg-hij?authuser=ada@example.com")},
        {"https://zoom.us/j/123", QStringLiteral("https://zoom.us/j/123")},
        {"http://meet.example.net/room", QStringLiteral("http://meet.example.net/room")},
        {"https://google.com.evil.example/x", QStringLiteral("https://google.com.evil.example/x")},
        {"file:///etc/passwd", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"zoommtg://zoom.us/join?confno=1", std::nullopt},
    };
    signedIn = true;
    make();
    int armed = 0;
    QObject::connect(model.get(), &CalendarModel::islandArmWanted, [&](Meeting*) { ++armed; });
    for (const Case& c : cases) {
        opener.opened.clear();
        CalendarMeeting m;
        m.id = QString::fromLatin1(c.link);
        m.title = QStringLiteral("Sync");
        m.start = QDateTime::currentDateTime().addSecs(60);
        m.end = m.start.addSecs(1800);
        m.joinURL = QUrl(QString::fromLatin1(c.link));
        const int before = armed;
        model->join(m);
        ASSERT_EQ(opener.opened.size(), c.opened ? 1u : 0u) << c.link;
        if (c.opened)
            EXPECT_EQ(QUrl::fromPercentEncoding(opener.opened[0].first.toString(QUrl::FullyEncoded).toUtf8()), *c.opened) << c.link;
        EXPECT_EQ(armed, before + 1) << c.link << ": the island is armed whatever the link";
    }
}

// The scheduler's day is read in the background: a newly chosen day shows no desktop meetings until its read
// answers, a day read again keeps what it showed, an older answer after a newer one is let go, and an answer
// after the model is gone goes nowhere.
TEST_F(CalendarModelTest, TheSchedulerDayIsReadInTheBackgroundNewestFirst)
{
    signedIn = false;
    auth.grant({});
    make();
    store.holdReads = true;
    model->openFindTime();
    const QDate first = model->schedulerDate();
    const QDate second = first.addDays(1);
    const auto at = [](const QDate& day, int hour) { return day.startOfDay().addSecs(hour * 3600); };
    const auto event = [&](const QString& id, const QDate& day, int hour) {
        DesktopEvent e = desktop(id, id, 0, 0);
        e.start = at(day, hour);
        e.end = at(day, hour).addSecs(1800);
        return e;
    };
    const auto dayIDs = [&] {
        QStringList out;
        for (const CalendarMeeting& m : model->schedulerDayMeetings())
            out << m.id;
        return out;
    };
    // What each read finds is what the store held when it was asked.
    ASSERT_FALSE(store.heldReads.empty());
    const std::size_t firstRead = store.heldReads.size() - 1;
    EXPECT_TRUE(dayIDs().isEmpty()) << "a day showed meetings before its read answered";
    EXPECT_FALSE(model->schedulerDayRead()) << "an empty day counted as read before its answer";
    QSignalSpy changes(model.get(), &CalendarModel::schedulerChanged);
    store.answer(firstRead); // the store was empty then
    EXPECT_TRUE(model->schedulerDayRead());
    EXPECT_EQ(changes.count(), 1) << "an empty day's answer is announced: the day is now known to be free";
    store.stored = {event("one", first, 10), event("two", second, 11), event("two-b", second, 15)};
    model->refreshSchedulerDay();
    store.answer(store.heldReads.size() - 1);
    EXPECT_EQ(dayIDs(), QStringList{"one"});

    // The same day again: what it showed stays until the answer.
    store.stored.push_back(event("one-b", first, 14));
    model->refreshSchedulerDay();
    const std::size_t again = store.heldReads.size() - 1;
    EXPECT_EQ(dayIDs(), QStringList{"one"});
    EXPECT_TRUE(model->schedulerDayRead()) << "a day read again stays read";
    // Another day meanwhile: its meetings only once read; the first day's answer, now older, is let go.
    model->selectSchedulerDay(second);
    EXPECT_TRUE(dayIDs().isEmpty()) << "the first day's meetings shown on the second";
    EXPECT_FALSE(model->schedulerDayRead()) << "a newly chosen day counted as read before its answer";
    const std::size_t secondRead = store.heldReads.size() - 1;
    store.answer(secondRead);
    EXPECT_TRUE(model->schedulerDayRead());
    EXPECT_EQ(dayIDs(), (QStringList{"two", "two-b"}));
    store.answer(again);
    EXPECT_EQ(dayIDs(), (QStringList{"two", "two-b"})) << "an older read answered after a newer one";

    model->selectSchedulerDay(first);
    const std::size_t late = store.heldReads.size() - 1;
    model.reset();
    store.answer(late);
}

// The removal's look-up is read in the background: what it finds decides as before (an occurrence moved by a
// minute or more, or gone, is refused with the same sentence), and a removal whose model is gone before the
// look-up answers still removes, reporting to nobody.
TEST_F(CalendarModelTest, TheRemovalLooksUpItsEventInTheBackground)
{
    signedIn = false;
    auth.grant({});
    store.stored = {desktop("mac-1", "Weekly sync", 60, 90), desktop("mac-2", "Design review", 120, 150)};
    make();
    model->startCalendar();
    ASSERT_EQ(upcomingIDs(), (QStringList{"mac-1", "mac-2"}));
    const CalendarMeeting weekly = model->upcoming()[0];
    const CalendarMeeting review = model->upcoming()[1];
    store.holdReads = true;
    const std::size_t before = store.heldReads.size();

    struct Case {
        const char* what;
        qint64 movedBySeconds; // the stored event's start moved meanwhile
        bool gone;             // or the event was removed meanwhile
    };
    for (const Case c : {Case{"moved by a minute", 60, false}, Case{"moved to another day", 3 * 86'400, false},
                         Case{"removed meanwhile", 0, true}}) {
        SCOPED_TRACE(c.what);
        store.stored = {desktop("mac-1", "Weekly sync", 60, 90), desktop("mac-2", "Design review", 120, 150)};
        store.stored[0].start = store.stored[0].start.addSecs(c.movedBySeconds);
        store.stored[0].end = store.stored[0].end.addSecs(c.movedBySeconds);
        if (c.gone)
            store.stored.erase(store.stored.begin());
        statuses.clear();
        model->deleteScheduledMeeting(weekly);
        EXPECT_TRUE(statuses.empty()) << "the removal ended before its look-up answered";
        // The day's read, then (for an event no longer in that day) the read of the event as stored.
        for (std::size_t answered = 0; statuses.empty() && answered < 2; ++answered)
            store.answer(store.heldReads.size() - 1);
        ASSERT_FALSE(statuses.empty()) << "the removal never ended";
        EXPECT_EQ(statuses.back().kind, CalendarMessage::Kind::error);
        EXPECT_EQ(statuses.back().text, QStringLiteral("This calendar event changed. Refresh the calendar and try again."));
        EXPECT_TRUE(store.removed.empty());
    }
    ASSERT_GT(store.heldReads.size(), before);

    store.stored = {desktop("mac-1", "Weekly sync", 60, 90), desktop("mac-2", "Design review", 120, 150)};
    model->deleteScheduledMeeting(review);
    const std::size_t lookUp = store.heldReads.size() - 1;
    model.reset();
    store.answer(lookUp);
    ASSERT_EQ(store.removed.size(), 1u);
    EXPECT_EQ(store.removed[0].identifier, QStringLiteral("mac-2"));
}
