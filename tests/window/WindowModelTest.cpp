/*
 * Puts a WindowModel over a fixture application and checks the rows, texts and change
 * announcements it gives the window. Most tests push meetings into a CalendarFeed or state into
 * fake services, then read child objects such as upNext() and upcoming(). The later ones build the
 * application over DesktopCalendarServices or the real search engine, where results arrive on
 * later turns and the test spins until they show. A virtual clock stands in for the system's in
 * the tests that build a window, and it is built before the models.
 */
#include "calendarmodel/CalendarModel.h"
#include "services/DesktopCalendarServices.h"
#include "services/LibrarySearch.h"
#include "doubles/FakeActiveWindows.h"
#include "doubles/FakeDesktopCalendar.h"
#include "doubles/FakeLinkOpener.h"
#include "doubles/ServiceFakes.h"
#include "base/LaunchBatch.h"
#include "base/TimeSource.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "support/SpinUntil.h"
#include "support/TranscriptLines.h"
#include "preferences/DisplayLabels.h"
#include "window/CalendarFeed.h"
#include "window/HomeStatus.h"
#include "window/WindowModel.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {
// The id doubles as the title, so a row can be recognised by either. No attendees, organizer or
// answer are set here; tests that need them add them afterwards. The last argument is a length,
// not an end: a start of now + 600 with 1800 runs from ten to forty minutes from now.
CalendarMeeting event(const QString& id, const QDateTime& start, qint64 seconds)
{
    CalendarMeeting m;
    m.id = id;
    m.title = id;
    m.start = start;
    m.end = start.addSecs(seconds);
    m.joinURL = QUrl(QStringLiteral("https://meet.google.com/abc-defg-hij"));
    return m;
}

// Member order matters. The virtual clock is built first and destroyed last, so the models live
// wholly under it, and the window goes before the feed and the application whose addresses it was
// given. The saved time is taken once, so starts computed from it stay put when a test advances
// the clock.
struct Home {
    ScopedVirtualTime time;
    FixtureAppModel app;
    CalendarFeed feed;
    WindowModel window;
    QDateTime now = time.clock.now();
    // Handing over a feed lets a test set the meetings directly, with no calendar behind them.
    // Tests that pass the model alone reach the window's feed through feed().
    Home() { window.setAppModel(&app.model(), &feed); }
};
} // namespace

TEST(WindowModel, HomeListsLeaveOutTheMeetingTheUpNextCardShows)
{
    Home h;
    const CalendarMeeting next = event(QStringLiteral("next"), h.now.addSecs(600), 1800);
    // The same meeting goes into all three inputs, so each list has to filter it out itself: two
    // entries go in and one comes out.
    h.feed.setNextMeeting(next);
    h.feed.setUpcoming({next, event(QStringLiteral("later"), h.now.addSecs(7200), 1800)});
    h.feed.setInvitations({next, event(QStringLiteral("invite"), h.now.addSecs(9000), 1800)});
    h.feed.setNewInvitationIDs({QStringLiteral("invite")});

    ASSERT_EQ(h.window.homeInvitations().size(), 1u);
    EXPECT_EQ(h.window.homeInvitations()[0].id, QStringLiteral("invite"));
    ASSERT_EQ(h.window.homeUpcoming().size(), 1u);
    EXPECT_EQ(h.window.homeUpcoming()[0].id, QStringLiteral("later"));
    EXPECT_EQ(h.window.upNext()->id(), QStringLiteral("next"));
    ASSERT_EQ(h.window.invitations()->count(), 1);
    EXPECT_TRUE(h.window.invitations()->rows()[0].isNew);
    // With the up-next meeting filtered out, "later" is the only row left and so the first of its
    // day.
    ASSERT_EQ(h.window.upcoming()->count(), 1);
    EXPECT_TRUE(h.window.upcoming()->rows()[0].firstOfDay);

    // Hide: the invitation leaves the list and its id the new set.
    h.window.hideInvitation(QStringLiteral("invite"));
    EXPECT_TRUE(h.window.homeInvitations().empty());
    EXPECT_EQ(h.window.invitations()->count(), 0);
    EXPECT_FALSE(h.feed.newInvitationIDs().contains(QStringLiteral("invite")));
}

// The offsets sit on the boundary: a start 300 seconds ahead is still amber, and 301 is already
// accent. A meeting that began a minute ago is red.
TEST(WindowModel, UpNextUrgencyFollowsTheStart)
{
    Home h;
    const struct { qint64 from; const char* urgency; } rows[] = {{-60, "red"}, {300, "amber"}, {301, "accent"}};
    for (const auto& r : rows) {
        // Each offset gets an id of its own, so the card is given a new meeting each time and not
        // the same one moved.
        h.feed.setNextMeeting(event(QStringLiteral("m%1").arg(r.from), h.now.addSecs(r.from), 1800));
        EXPECT_EQ(h.window.upNext()->urgency(), QLatin1String(r.urgency)) << r.from;
    }
}

// The lookup counter rises once for each new next meeting, to 1 and then 2, and has to stay still
// in between. The loop reads the card five times and moves the clock five minutes, so the meeting
// set ten minutes ahead is still to come when it ends, with its urgency gone from accent to amber
// on the way.
TEST(WindowModel, TheUpNextRecordIsMadeOncePerMeetingNotOnEveryRedraw)
{
    Home h;
    h.feed.setNextMeeting(event(QStringLiteral("design"), h.now.addSecs(600), 1800));
    EXPECT_EQ(h.window.workspaceLookups(), 1);
    for (int i = 0; i < 5; ++i) {
        (void)h.window.upNext()->values();
        h.time.clock.advance(60'000); // minute ticks redraw
    }
    EXPECT_EQ(h.window.workspaceLookups(), 1);
    h.feed.setNextMeeting(event(QStringLiteral("other"), h.now.addSecs(900), 1800));
    EXPECT_EQ(h.window.workspaceLookups(), 2);
}

TEST(WindowModel, RecentRecordingsAreTheFiveNewestAndThePanelShowsThree)
{
    Home h;
    // Seven recordings are more than either limit, so both the five and the three come from
    // cutting the list. Recording i is i + 1 hours old, which makes number 0 the newest.
    for (int i = 0; i < 7; ++i) {
        Meeting* m = h.app.addMeeting(QStringLiteral("rec:%1").arg(i), QStringLiteral("Recording %1").arg(i));
        m->setVideoFilename(QStringLiteral("%1.mov").arg(i));
        m->setCreatedAt(h.now.addSecs(-3600 * (i + 1)));
    }
    h.app.store->save();
    h.app->reloadRecordings();
    EXPECT_EQ(h.window.recent()->count(), 5);
    EXPECT_EQ(h.window.panelRecordings()->count(), 3);
    EXPECT_TRUE(h.window.panelAllRecordings());
}

TEST(WindowModel, SidebarSectionsAndTheAccountRow)
{
    Home h;
    QStringList names;
    // The order is checked along with the names, and the rows()[3] lookups further down depend on
    // it: index 3 is the settings section.
    for (const SectionRow& s : h.window.sections()->rows())
        names << s.name;
    EXPECT_EQ(names, (QStringList{QStringLiteral("home"), QStringLiteral("calendar"), QStringLiteral("recordings"), QStringLiteral("settings")}));

    // With neither optional field given, the name falls back to the part of the address before the
    // @.
    h.app->googleAccount().setAccount(GoogleAccount{QStringLiteral("ana.lopez@example.com"), std::nullopt, std::nullopt});
    EXPECT_EQ(h.window.account()->name(), QStringLiteral("ana.lopez"));
    EXPECT_EQ(h.window.account()->tip(), QStringLiteral("Account and settings"));
    EXPECT_EQ(h.window.account()->detail(), QStringLiteral("ana.lopez@example.com"));
    // No secret store took the sign-in: the row's second line says it lasts for this run only.
    h.app.google->inMemoryOnly = true;
    h.app->googleAccount().setAccount(GoogleAccount{QStringLiteral("ana.lopez@example.com"), QStringLiteral("Ana"), std::nullopt});
    EXPECT_EQ(h.window.account()->detail(), QStringLiteral("Signed in for this run only"));
    // The warning has taken the address's place in the detail line, so the address is checked
    // through email().
    EXPECT_EQ(h.window.account()->email(), QStringLiteral("ana.lopez@example.com"));
    EXPECT_EQ(h.window.account()->tip(), QStringLiteral("No secret store keeps this sign-in: sign in again after Mivo restarts"));
    h.window.accountClicked();
    // Clicking the account row changes the application's navigation, and the sidebar then reads
    // its selection back from there: the settings row becomes the selected one without
    // selectSection() being called.
    EXPECT_EQ(h.app->navigation().section(), AppSection::Settings);
    ASSERT_EQ(h.window.sections()->count(), 4);
    EXPECT_TRUE(h.window.sections()->rows()[3].selected);
    EXPECT_FALSE(h.window.sections()->rows()[3].dimmed);
    h.window.selectSection(QStringLiteral("home"));
    EXPECT_EQ(h.app->navigation().section(), AppSection::Home);
}

TEST(WindowModel, TheGoogleCardNamesTheUsersOwnShortcuts)
{
    Home h;
    // This is a copy, so editing the shortcut has no effect until setSettings() hands the whole
    // value back. The expected text comes from display() on the same combination, which keeps the
    // test free of how keys are spelled.
    Settings s = h.app->settings();
    const QString before = h.window.googleCardText();
    s.newMeetingShortcut = KeyCombo{9, {2}};
    h.app->setSettings(s);
    EXPECT_NE(h.window.googleCardText(), before);
    EXPECT_TRUE(h.window.googleCardText().contains(s.newMeetingShortcut.display()));
}

TEST(WindowModel, RemovalIsWordedByWhoOwnsTheEventAndGoesToTheCalendarOnlyWhenConfirmed)
{
    Home h;
    Attendee guest{QStringLiteral("Ada Byrne"), QStringLiteral("ada@example.org")};
    CalendarMeeting own = event(QStringLiteral("own"), h.now.addSecs(7200), 1800);
    CalendarMeeting withGuests = event(QStringLiteral("guests"), h.now.addSecs(9000), 1800);
    withGuests.attendees = {guest};
    CalendarMeeting invitation = event(QStringLiteral("invited"), h.now.addSecs(10800), 1800);
    invitation.attendees = {guest};
    invitation.organizer = guest;
    invitation.myStatus = RSVPStatus::pending;
    // Guards the case itself: if these fields did not add up to an invitation, the wording checked
    // below would be that of another kind of event.
    ASSERT_TRUE(invitation.isInvitation());
    // The cases stand in the order of the list given to setUpcoming(), because the loop pairs row
    // i with case i. The starts rise from 7200 through 9000 to 10800 seconds, so ordering by time
    // gives the same sequence.
    const struct { const CalendarMeeting* meeting; const char* title; const char* says; } cases[] = {
        {&own, "Delete event", "This deletes the calendar event."},
        {&withGuests, "Cancel meeting", "may notify its guests"},
        {&invitation, "Remove from calendar", "The organizer and other guests keep their invitation."},
    };
    h.feed.setUpcoming({own, withGuests, invitation});
    ASSERT_EQ(h.window.upcoming()->count(), 3);
    for (size_t i = 0; i < 3; ++i) {
        const MeetingRow& row = h.window.upcoming()->rows()[i];
        EXPECT_EQ(row.removalTitle, QLatin1String(cases[i].title)) << row.id.toStdString();
        // Only a telling part of each message is matched, while the closing sentence about what
        // stays is the same for all three and is matched at the end.
        EXPECT_TRUE(row.removalMessage.contains(QLatin1String(cases[i].says))) << row.removalMessage.toStdString();
        EXPECT_TRUE(row.removalMessage.endsWith(QStringLiteral("Mivo preparation and recordings stay.")));
    }
    // Rows without guests show no faces, even with an organizer named.
    own.organizer = guest;
    // The earlier list was built from a copy of the event, so the organizer added since reaches
    // the row only when the list is set again. This also leaves "own" as the one upcoming meeting
    // for the removals below.
    h.feed.setUpcoming({own});
    EXPECT_TRUE(h.window.upcoming()->rows()[0].faces.isEmpty());

    // Only the confirmation's destructive button reaches the calendar.
    EXPECT_TRUE(h.app.calendar->removed.empty());
    h.window.removeMeeting(QStringLiteral("own"));
    ASSERT_EQ(h.app.calendar->removed.size(), 1u);
    EXPECT_EQ(h.app.calendar->removed[0], QStringLiteral("own"));
    // An id that belongs to no meeting must not reach the calendar, so the record of removals
    // stays at one.
    h.window.removeMeeting(QStringLiteral("no-such-meeting"));
    EXPECT_EQ(h.app.calendar->removed.size(), 1u);

    // A calendar that cannot remove events says so instead of doing nothing.
    h.app.calendar->removes = false;
    h.window.removeMeeting(QStringLiteral("own"));
    // The refusal appears on the application model's status line as an error; the window has no
    // text of its own for it here.
    EXPECT_EQ(h.app.model().statusLine()->status().kind, StatusMessage::Kind::error);
    EXPECT_TRUE(h.app.model().statusLine()->status().text.contains(QStringLiteral("not available")));
}

TEST(WindowModel, RowsShowThePreparedMarkWithoutMakingRecords)
{
    Home h;
    const CalendarMeeting later = event(QStringLiteral("later"), h.now.addSecs(7200), 1800);
    h.feed.setUpcoming({later});
    MeetingStore* store = h.app.model().store().meetingStore();
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(h.window.upcoming()->rows()[0].prepared);
    // existingWorkspace() only looks a record up, while workspace() below makes one when there is
    // none. The order matters: asking workspace() first would create the very record whose absence
    // is checked.
    EXPECT_EQ(store->existingWorkspace(later), nullptr) << "drawing a row makes no record";
    Meeting* record = h.app.model().store().workspace(later);
    ASSERT_NE(record, nullptr);
    record->setScript(QStringLiteral("Ask about the budget"));
    // Setting the same list again and moving the clock a minute both give the rows cause to be
    // worked out anew, so the mark is read after the script was written.
    h.feed.setUpcoming({later});
    h.time.clock.advance(60'000);
    EXPECT_TRUE(h.window.upcoming()->rows()[0].prepared);
}

TEST(WindowModel, TheActivityChipShowsTheModelsCardWithTheButtonOfItsAction)
{
    using A = MeetingActivity;
    // Name and button text are separate things. openMeeting has a name but no button text, and the
    // two permission actions share the text "Fix" yet differ in tint. No action at all leaves both
    // empty.
    const struct { std::optional<A::Action> action; const char* name; const char* button; bool tinted; } rows[] = {
        {std::nullopt, "", "", false},
        {A::OpenMeeting{QStringLiteral("event:x"), WorkspaceTab::Recording}, "openMeeting", "", false},
        {A::Record{}, "record", "Record", true},
        {A::AllowScreenRecording{}, "allowScreenRecording", "Fix", true},
        {A::AllowMicrophone{}, "allowMicrophone", "Fix", false},
        {A::Reopen{}, "reopen", "Reopen", true},
        {A::Retry{}, "retry", "Retry", true},
    };
    for (const auto& r : rows) {
        const auto v = ActivityCard::of(A{A::Phase::attention, QStringLiteral("Recording stopped"), QStringLiteral("detail"), r.action});
        EXPECT_EQ(v.phase, QStringLiteral("attention"));
        EXPECT_EQ(v.action, QLatin1String(r.name));
        EXPECT_EQ(v.actionTitle, QLatin1String(r.button)) << r.name;
        EXPECT_EQ(v.tinted, r.tinted) << r.name;
    }
    // Without an activity the card still exists but has an empty phase.
    EXPECT_TRUE(ActivityCard::of(std::nullopt).phase.isEmpty());

    // The window's chip follows the model: nothing while idle, the failed take's card once it fails.
    Home h;
    EXPECT_FALSE(h.window.activity()->present());
    // The failure is set on the capture fake alone, so the chip can only learn of it by way of the
    // application model. The failure's text becomes the card's detail unchanged.
    h.app.capture->setState(CaptureState::failed(QStringLiteral("The screen stream ended unexpectedly.")));
    EXPECT_TRUE(h.window.activity()->present());
    EXPECT_EQ(h.window.activity()->detail(), QStringLiteral("The screen stream ended unexpectedly."));
}

TEST(WindowModel, ThePanelSearchesTheWholeLibraryAndHandsItsTextOnToTheMainSearch)
{
    Home h;
    FakeSearch& search = *h.app.search;
    // These stand for the remains of an earlier search narrowed by kind, people mode and scope.
    // panelSearch() has to reset all three, or the panel would search only part of the library.
    search.kind = QStringLiteral("people");
    search.peopleMode = true;
    search.scopeKey = QStringLiteral("event:x");

    // Opening refreshes an index that is neither ready nor being built; a ready one is left alone.
    h.window.panelOpened();
    EXPECT_EQ(search.refreshes, 1);
    EXPECT_FALSE(search.lastDownload);
    search.isReady = true;
    h.window.panelOpened();
    EXPECT_EQ(search.refreshes, 1);

    h.window.panelSearch(QStringLiteral(" budget"));
    EXPECT_EQ(search.query, QStringLiteral(" budget")) << "the text goes on as typed";
    EXPECT_EQ(search.kind, QStringLiteral("all"));
    EXPECT_FALSE(search.peopleMode);
    EXPECT_FALSE(search.scopeKey.has_value());

    // The no-match line is given only when the index is ready, since an index still being built
    // cannot say that nothing matches. It quotes the text as typed, leading space included.
    const struct { bool ready, busy; const char* line; } lines[] = {
        {true, false, "Nothing matches \u201C budget\u201D."},
        {false, true, "Getting search ready\u2026"},
        {false, false, "Search isn't ready yet."},
    };
    for (const auto& l : lines) {
        search.isReady = l.ready;
        search.isBusy = l.busy;
        EXPECT_EQ(h.window.panelEmptyLine(QStringLiteral(" budget")), QString::fromUtf8(l.line));
    }
    // Text made only of white space does not count as a search, while spaces around a letter do no
    // harm.
    EXPECT_FALSE(WindowModel::panelSearching(QStringLiteral(" \t ")));
    EXPECT_TRUE(WindowModel::panelSearching(QStringLiteral(" a ")));

    // Closing empties the shared text, unless the main window's search overlay holds it.
    h.window.panelClosed();
    EXPECT_TRUE(search.query.isEmpty());
    h.window.panelSearch(QStringLiteral("budget"));
    Settings s = h.app->settings();
    s.hasCompletedOnboarding = true;
    h.app->setSettings(s);
    h.window.seeAllResults(QStringLiteral("budget"));
    // The check after the second panelClosed() means something only if the overlay is really open,
    // so that is confirmed first. The panel and the overlay share one query, and clearing it here
    // would empty the search the user has just moved to the main window.
    EXPECT_TRUE(h.app->navigation().searchOpen());
    EXPECT_EQ(search.query, QStringLiteral("budget"));
    h.window.panelClosed();
    EXPECT_EQ(search.query, QStringLiteral("budget"));
}

namespace {

// The window model over an application whose library is searched by the real engine.
struct SearchingWindow {
    ScopedVirtualTime time;
    // The search option has to be in place before the application model is built, so the options
    // are made inside the member's initializer and not changed afterwards.
    FixtureAppModel app{[] {
        FixtureAppModel::Options options;
        options.librarySearch = true;
        return options;
    }()};
    CalendarFeed feed;
    WindowModel window;
    // Refers to an object inside the application's search, so it has to be declared below the
    // application and must not be used after it.
    MeetingSearch& search = app.librarySearch->controller();
    SearchingWindow() { window.setAppModel(&app.model(), &feed); }
};

} // namespace

TEST(WindowModel, ThePanelListsTheSearchsHitsAndARowOpensItsMeeting)
{
    SearchingWindow rig;
    FixtureAppModel& app = rig.app;
    WindowModel& window = rig.window;
    MeetingSearch& search = rig.search;
    Meeting* planning = app.addMeeting(QStringLiteral("event:p"), QStringLiteral("Planning"));
    planning->setNotes(QStringLiteral("The heron budget is approved."));
    // Nine matching meetings, two more than the panel lists, so that its limit of seven shows.
    for (int i = 0; i < 9; ++i)
        app.addMeeting(QStringLiteral("event:o%1").arg(i), QStringLiteral("Ostrich review %1").arg(i));
    app.store->save();
    window.panelOpened();
    // Searching waits until the index is both ready and no longer busy, so that the hits come from
    // the finished library and not from one still being read.
    ASSERT_TRUE(spinUntil([&] { return search.ready() && !search.busy(); }));

    window.panelSearch(QStringLiteral("heron"));
    ASSERT_TRUE(spinUntil([&] { return window.panelHits()->count() > 0; }));
    // A copy, because later searches change the rows while the id is still needed to open the hit.
    const HitRow row = window.panelHits()->rows().front();
    // A note's row is titled by its meeting and names the note and the day below.
    EXPECT_EQ(row.title, QStringLiteral("Planning"));
    EXPECT_TRUE(row.subtitle.startsWith(QStringLiteral("Notes \u00B7 "))) << row.subtitle.toStdString();
    EXPECT_TRUE(row.badge.isEmpty());

    window.openSearchHit(row.id);
    EXPECT_EQ(app->navigation().currentMeeting(), planning);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Notes);

    // At most seven rows; an unknown hit opens nothing; blank text empties the rows at once.
    window.panelSearch(QStringLiteral("ostrich"));
    // The search itself holds all nine hits, so the cut to seven is the panel's own. Waiting for
    // the full number also keeps an early, shorter result from being taken for the limit.
    ASSERT_TRUE(spinUntil([&] { return search.hits().size() == 9; }));
    EXPECT_EQ(window.panelHits()->count(), 7);
    // "Planning" is still open from the hit above. Clearing it makes the null below prove that the
    // unknown id opened nothing.
    app->navigation().setCurrentMeeting(nullptr);
    window.openSearchHit(QStringLiteral("event:gone:notes#0"));
    EXPECT_EQ(app->navigation().currentMeeting(), nullptr);
    window.panelSearch(QStringLiteral("  "));
    // There is no spinning here on purpose: the rows have to be gone as soon as panelSearch()
    // returns.
    EXPECT_EQ(window.panelHits()->count(), 0);
}

// A transcript is searched in windows of several lines: the quick panel's row shows, and opens the recording at,
// the moment the matched word was said, as the search panel does; not the window's first line.
TEST(WindowModel, APanelTranscriptHitShowsAndOpensAtTheMatchedWord)
{
    SearchingWindow rig;
    FixtureAppModel& app = rig.app;
    WindowModel& window = rig.window;
    MeetingSearch& search = rig.search;
    Meeting* call = app.addMeeting(QStringLiteral("event:s"), QStringLiteral("Supplier call"));
    // The second line has six words and six word times. The searched word is the third, so it was
    // said at 17.2 seconds, while its line begins at 15.0 and the first line at 1.0. The three
    // different numbers show which moment a row picked.
    ASSERT_TRUE(TranscriptFile::write(app.store->mediaDirectory() + QStringLiteral("/S1.json"),
                                      {saidWithWords(1.0, QStringLiteral("We looked at the plan.")),
                                       saidWithWords(15.0, QStringLiteral("Then the marmalade order came up."), std::nullopt,
                                                     {15.0, 15.4, 17.2, 17.9, 18.3, 18.6})})
                    .written);
    call->setTranscriptFilename(QStringLiteral("S1.json"));
    app.store->save();
    window.panelOpened();
    ASSERT_TRUE(spinUntil([&] { return search.ready() && !search.busy(); }));

    window.panelSearch(QStringLiteral("marmalade"));
    ASSERT_TRUE(spinUntil([&] { return window.panelHits()->count() > 0; }));
    // Confirms that both lines fell into one passage starting at 1.0. Otherwise the passage would
    // begin elsewhere and the test would not show that the row looks past the passage's start.
    ASSERT_EQ(search.hits().front().passage().seconds, std::optional<double>(1.0)); // the window's start
    const HitRow row = window.panelHits()->rows().front();
    // The badge drops the fraction, so 17.2 becomes 0:17, while the seek below keeps the exact
    // time.
    EXPECT_EQ(row.badge, QStringLiteral("0:17"));
    window.openSearchHit(row.id);
    EXPECT_EQ(app->navigation().currentMeeting(), call);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Recording);
    EXPECT_EQ(app->navigation().pendingSeek(), std::optional<double>(17.2));
}

TEST(WindowModel, ThePanelsTopRowsFollowTheTakeAndTheLinkWaitingForTheBrowser)
{
    ScopedVirtualTime time;
    FakeActiveWindows windows;
    // The calendar services own the opener, so this pointer is noted before ownership moves and
    // holds only while they live. The calendar factory writes it by reference, and the services
    // keep the address of the fake windows; both are declared before the application and outlive
    // it.
    FakeLinkOpener* opener = nullptr;
    FixtureAppModel::Options o;
    o.makeCalendar = [&]() -> std::unique_ptr<CalendarServicing> {
        DesktopCalendarServices::Options s;
        s.store = std::make_unique<FakeDesktopCalendar>();
        auto link = std::make_unique<FakeLinkOpener>();
        opener = link.get();
        s.opener = std::move(link);
        s.windows = &windows;
        // A fixed browser keeps the expected row title the same on every desktop.
        s.findBrowser = [] {
            return std::optional<DefaultBrowser>(DefaultBrowser{QStringLiteral("firefox"), QStringLiteral("Firefox"), QStringLiteral("firefox")});
        };
        s.watchActivationAndWake = false;
        return std::make_unique<DesktopCalendarServices>(std::move(s));
    };
    FixtureAppModel app(o);
    WindowModel window;
    window.setAppModel(&app.model());
    app->start();
    // Reads the rows anew on each call, as the waits below need. value(0) gives an empty string
    // for an empty list, so a wait may begin before there is a row.
    auto titles = [&] {
        QStringList list;
        for (const ActionRow& row : window.panelActions()->rows())
            list << row.title;
        return list;
    };

    // A take that keeps live notes only is stopped as such; a recording as a recording.
    app.capture->notes = true;
    app.capture->setState(CaptureState::recording());
    ASSERT_TRUE(spinUntil([&] { return titles().value(0) == QStringLiteral("Stop live notes"); })) << titles().join(u'|').toStdString();
    app.capture->notes = false;
    app.capture->setState(CaptureState::paused());
    ASSERT_TRUE(spinUntil([&] { return titles().value(0) == QStringLiteral("Stop recording"); }));
    app.capture->setState(CaptureState::idle());

    // A Meet link waiting for the browser to come forward gets its row; the row opens it now and goes.
    CalendarModel* calendar = app->calendar().calendarModel();
    ASSERT_NE(calendar, nullptr);
    windows.add({1, 0, QStringLiteral("Editor")});
    // With an editor window in front and no browser there, the link has to wait and does not open
    // at once. The empty list of opened links further down confirms it.
    windows.bringToFront(1);
    ASSERT_TRUE(calendar->openInBackground(QStringLiteral("https://meet.google.com/abc-defg-hij"), std::nullopt));
    ASSERT_TRUE(spinUntil([&] { return titles().contains(QStringLiteral("Open Meet tab in Firefox")); })) << titles().join(u'|').toStdString();
    EXPECT_TRUE(opener->opened.empty());
    // The row is run by its id, not by its title, which contains the browser's name. The link must
    // then open exactly once.
    window.run(QStringLiteral("pendingTab"));
    ASSERT_EQ(opener->opened.size(), 1u);
    EXPECT_EQ(opener->opened[0].first.toString(), QStringLiteral("https://meet.google.com/abc-defg-hij"));
    ASSERT_TRUE(spinUntil([&] { return !titles().contains(QStringLiteral("Open Meet tab in Firefox")); }));
    app->stop();
}

// The up-next card carries the "Sample" pill for the setup tour's pretend event only.
TEST(WindowModel, TheUpNextCardMarksTheToursSampleEvent)
{
    Home h;
    const struct { QString id; bool sample; } rows[] = {{QStringLiteral("design"), false},
                                                       {MeetingStore::sampleCalendarEventID, true}};
    for (const auto& r : rows) {
        // Both events have the same start and length, so the sample mark has to come from the
        // event's identity.
        h.feed.setNextMeeting(event(r.id, h.now.addSecs(600), 1800));
        EXPECT_EQ(h.window.upNext()->sample(), r.sample) << r.id.toStdString();
    }
}

// A window handed a second model follows only that one: the first model's parts (its capture, its island, its
// recordings list) changing redraw nothing, while the second's do.
TEST(WindowModel, ASecondModelReplacesTheFirstsConnections)
{
    ScopedVirtualTime time;
    FixtureAppModel first;
    FixtureAppModel second;
    // One feed serves both models, so the difference between them can come only from their own
    // parts.
    CalendarFeed feed;
    WindowModel window;
    window.setAppModel(&first.model(), &feed);
    window.setAppModel(&second.model(), &feed);
    int redraws = 0;
    // Connected after both setAppModel() calls, so the redraws of setting up are not counted.
    QObject::connect(&window, &WindowModel::changed, [&] { ++redraws; });
    // The signals are emitted directly, with no state changed behind them, so a redraw shows only
    // that the window is connected to that part.
    const std::vector<std::pair<const char*, std::function<void(FixtureAppModel&)>>> parts{
        {"recordings list", [](FixtureAppModel& app) { emit app->recordingsList()->changed(); }},
        {"island", [](FixtureAppModel& app) { emit app->island().whiteboardChanged(); }},
        {"capture", [](FixtureAppModel& app) { emit app->capture().stateChanged(); }},
        {"call detection", [](FixtureAppModel& app) { emit app->calls().currentChanged(); }},
        {"navigation", [](FixtureAppModel& app) { emit app->navigation().sectionChanged(); }},
    };
    for (const auto& [name, change] : parts) {
        SCOPED_TRACE(name);
        redraws = 0;
        change(first);
        EXPECT_EQ(redraws, 0) << "the first model is no longer followed";
        // The same signal from the second model has to redraw. Without this, a part that the
        // window never follows would also pass the zero check above.
        change(second);
        EXPECT_GT(redraws, 0);
    }
}

TEST(WindowModel, WhileTheLaunchHoldsTheViewsReadOnceAtItsEndWithEveryChangeIn)
{
    Home h;
    int redraws = 0;
    QObject::connect(&h.window, &WindowModel::changed, [&] { ++redraws; });
    const CalendarMeeting next = event(QStringLiteral("next"), h.now.addSecs(600), 1800);
    const CalendarMeeting later = event(QStringLiteral("later"), h.now.addSecs(7200), 1800);
    {
        // The hold lasts as long as this object, so the inner braces decide when the held changes
        // are let go: the count must be 0 just before the closing brace and 1 just after it.
        LaunchBatch::Hold hold;
        h.feed.setNextMeeting(next);
        h.feed.setUpcoming({next, later});
        emit h.app->recordingsList()->changed();
        emit h.app->capture().stateChanged();
        emit h.app->navigation().sectionChanged();
        EXPECT_EQ(redraws, 0) << "nothing is announced while the launch holds";
    }
    EXPECT_EQ(redraws, 1) << "the held changes come as one";
    // The one announcement carries the last state of every input.
    EXPECT_EQ(h.window.upNext()->id(), QStringLiteral("next"));
    // Two meetings were set, but "next" is on the up-next card, so one row remains. This shows
    // that the list was worked out with the next meeting already known.
    ASSERT_EQ(h.window.upcoming()->count(), 1);
    EXPECT_EQ(h.window.upcoming()->rows()[0].id, QStringLiteral("later"));

    // After the launch each change is announced as it comes.
    redraws = 0;
    // The list now holds only the up-next meeting, so the change is announced and yet leaves no
    // row. The count is compared with zero and not one, since a single change may announce itself
    // more than once.
    h.feed.setUpcoming({next});
    EXPECT_GT(redraws, 0);
    EXPECT_EQ(h.window.upcoming()->count(), 0);
    redraws = 0;
    emit h.app->capture().stateChanged();
    EXPECT_GT(redraws, 0);
}

// Home's status line over the desktop's calendars while they open: until they have, being free is not known, so
// the line is the date alone as without access; once they have opened, or stopped trying, it says what they hold,
// even when that is no more than before (an unchanged, empty list).
TEST(WindowModel, TheStatusLineClaimsNoFreeTimeUntilTheCalendarsHaveOpened)
{
    struct Case {
        const char* name;
        std::vector<int> knownMinutes;  // meetings the opened calendars give at once (starts in minutes from now)
        std::vector<int> openedMinutes; // meetings the last calendar adds when it has opened
        bool opens;                     // false: the last calendar never finishes opening
        const char* during;             // the line while opening; none: the date alone
        const char* after;              // the line afterwards (a text ending in ", " is its beginning)
    };
    // 45 minutes lies within the 24 hours and is named alone. 4320 minutes is three days, so the
    // line says that the day ahead is empty and then names the meeting; the time after its comma
    // is not compared.
    const std::vector<Case> cases{
        {"a meeting in 45 minutes arrives", {}, {45}, true, nullptr, "Next: m45 in 45 min"},
        {"nothing arrives", {}, {}, true, nullptr, "Nothing in the next 24 hours"},
        {"a meeting in three days arrives", {}, {4320}, true, nullptr, "Nothing in the next 24 hours \u00B7 Next: m4320, "},
        {"a meeting is known while the other calendar opens", {45}, {}, true, "Next: m45 in 45 min", "Next: m45 in 45 min"},
        {"the last calendar never opens", {}, {}, false, nullptr, "Nothing in the next 24 hours"},
    };
    const auto meeting = [](const QDateTime& now, int minutes) {
        DesktopEvent e;
        e.identifier = QStringLiteral("m%1").arg(minutes);
        e.title = e.identifier;
        e.start = now.addSecs(minutes * 60);
        e.end = e.start.addSecs(1800);
        return e;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedVirtualTime time;
        // A fixed morning makes the texts independent of when the test runs. It is set before the
        // application is built, and the meetings' starts are counted from it.
        time.clock.setNow(QDateTime::fromString(QStringLiteral("2030-03-04T08:00:00Z"), Qt::ISODate));
        FakeDesktopCalendar* store = nullptr;
        FixtureAppModel::Options o;
        o.makeCalendar = [&]() -> std::unique_ptr<CalendarServicing> {
            DesktopCalendarServices::Options s;
            auto fake = std::make_unique<FakeDesktopCalendar>();
            store = fake.get();
            // Set before the store is handed over, so the very first read finds a calendar that is
            // still opening.
            store->openingState = true;
            s.store = std::move(fake);
            s.opener = std::make_unique<FakeLinkOpener>();
            s.watchActivationAndWake = false;
            return std::make_unique<DesktopCalendarServices>(std::move(s));
        };
        FixtureAppModel app(o);
        WindowModel window;
        window.setAppModel(&app.model());
        ASSERT_NE(store, nullptr);
        const QDateTime now = time.clock.now();
        for (int minutes : c.knownMinutes)
            store->stored.push_back(meeting(now, minutes));
        app->start();
        ASSERT_TRUE(spinUntil([&] {
            // Advancing by zero lets timers that are due run without moving the time, so a meeting
            // 45 minutes away is still "in 45 min" when the line is read.
            time.clock.advance(0);
            return store->reads > 0 && window.feed()->calendarAccessGranted();
        }));
        // The expected date line is made by the same function, with no meeting and no access, and
        // with the window's own time and clock format, so it follows the locale.
        const QString date = HomeStatus::line(std::nullopt, {}, false, window.now(), Clock::use24Hour());
        const std::string duringLine = c.during ? std::string(c.during) : date.toStdString();
        EXPECT_EQ(window.statusText().toStdString(), duringLine);
        EXPECT_TRUE(window.feed()->calendarOpening());

        for (int minutes : c.openedMinutes)
            store->stored.push_back(meeting(now, minutes));
        if (c.opens) {
            store->openingState = false;
            // The announcement is what makes the model read the store again. It is sent even when
            // no meeting was added, because the end of opening alone has to change the line.
            store->emitChanged();
        } else {
            // The limit is approached in two steps, to one second before it and then onto it. The
            // line must hold through the first and change with the second, though no calendar has
            // announced anything.
            time.clock.advance(CalendarModel::openingLimitMs - 1000);
            EXPECT_EQ(window.statusText().toStdString(), duringLine) << "before the time limit";
            time.clock.advance(1000);
        }
        const QString after = QString::fromUtf8(c.after);
        const QString line = window.statusText();
        // An expected text ending in a comma and a space is compared as a beginning only, and any
        // other has to match in full.
        EXPECT_TRUE(after.endsWith(QStringLiteral(", ")) ? line.startsWith(after) : line == after) << line.toStdString();
        EXPECT_FALSE(window.feed()->calendarOpening());

        // A calendar opened again later (its service went away and came back) leaves the line as it is.
        store->openingState = true;
        store->emitChanged();
        EXPECT_EQ(window.statusText().toStdString(), line.toStdString());
        app->stop();
    }
}
