// Home keeping the search index in step: each time the page comes on screen, on each later change of a capture, a
// detected call, the application's activation and what the recordings show of themselves, and a pause (with the
// overlay closed) when the page leaves the screen.
#include "window/HomeSearch.h"

#include "services/LibrarySearch.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/MeetingSearch.h"
#include "searchui/SearchPanelModel.h"
#include "support/SpinUntil.h"

#include <QGuiApplication>
#include <functional>
#include <gtest/gtest.h>

namespace {

Settings onboarded()
{
    Settings s;
    s.hasCompletedOnboarding = true;
    return s;
}

FixtureAppModel::Options fixture(bool librarySearch = false)
{
    FixtureAppModel::Options o;
    o.settings = onboarded();
    o.librarySearch = librarySearch;
    return o;
}

Meeting* recording(FixtureAppModel& app, const QString& key, const QString& title)
{
    Meeting* m = app.addMeeting(key, title);
    m->setStartDate(QDateTime::currentDateTime().addSecs(-3600));
    m->setVideoFilename(key + QStringLiteral(".mov"));
    app.store->save();
    return m;
}

} // namespace

TEST(HomeSearch, EachTimeHomeComesOnScreenTheRecordingsAreReadAndTheIndexBroughtUpToDate)
{
    FixtureAppModel app(fixture());
    HomeSearch home;
    home.setAppModel(&app.model());
    // A recording the list has not read yet: coming on screen reads it.
    recording(app, QStringLiteral("event:a"), QStringLiteral("Roadmap sync"));
    ASSERT_TRUE(app->recordingsList()->meetings().empty());
    const int before = app.search->refreshes;

    home.setShown(true);
    EXPECT_EQ(app.search->refreshes, before + 1);
    EXPECT_FALSE(app.search->lastDownload) << "Home never downloads the search model";
    EXPECT_EQ(app->recordingsList()->meetings().size(), 1u);
    home.setShown(true);
    EXPECT_EQ(app.search->refreshes, before + 1) << "still on screen: no second refresh";

    // Leaving pauses the index (a download would go on) and closes the overlay.
    app->navigation().setSearchOpen(true);
    home.setShown(false);
    EXPECT_EQ(app.search->pauses, 1);
    EXPECT_FALSE(app.search->lastPauseEvenDownload);
    EXPECT_FALSE(app->navigation().searchOpen());

    // Back on screen, however the index stands (ready and idle here): brought up to date again.
    app.search->isReady = true;
    home.setShown(true);
    EXPECT_EQ(app.search->refreshes, before + 2);

    // The page let go while on screen leaves it too.
    {
        HomeSearch other;
        other.setAppModel(&app.model());
        other.setShown(true);
    }
    EXPECT_EQ(app.search->pauses, 2);
}

// Each trigger refreshes once more with Home on screen than without it (the model refreshes on some of them on its
// own), and only on a change: the values Home came on screen with never count.
TEST(HomeSearch, WhileOnScreenCapturesCallsActivationAndChangedRecordingsBringTheIndexUpToDate)
{
    struct Case {
        const char* name;
        std::function<void(FixtureAppModel&)> change;
        bool refreshes;
        bool pausesFirst;
    };
    const std::vector<Case> cases = {
        {"a take starts", [](FixtureAppModel& a) { a.capture->setState(CaptureState::recording()); }, true, false},
        {"the take goes on (still busy)", [](FixtureAppModel& a) { a.capture->setState(CaptureState::paused()); }, false, false},
        {"the take ends", [](FixtureAppModel& a) { a.capture->setState(CaptureState::idle()); }, true, false},
        {"a call is detected",
         [](FixtureAppModel& a) { a.calls->setCurrent(DetectedCall{QStringLiteral("Meet"), QStringLiteral("https://meet.google.com/abc-defg-hij"), {}}); },
         true, false},
        {"the call ends", [](FixtureAppModel& a) { a.calls->setCurrent(std::nullopt); }, true, false},
        {"the application becomes active",
         [](FixtureAppModel&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); }, true, false},
        {"the application goes inactive",
         [](FixtureAppModel&) { emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive); }, false, false},
        {"a recording is renamed",
         [](FixtureAppModel& a) {
             a.store->fetch(QStringLiteral("event:a"))->setTitle(QStringLiteral("Roadmap review"));
             a.store->save();
             a->reloadRecordings();
         },
         true, true},
        {"the recordings are read again unchanged", [](FixtureAppModel& a) { a->reloadRecordings(); }, false, false},
        {"a recording gets its transcript",
         [](FixtureAppModel& a) {
             a.store->fetch(QStringLiteral("event:a"))->setTranscriptFilename(QStringLiteral("a.json"));
             a.store->save();
             a->reloadRecordings();
         },
         true, true},
        {"a recording gets its summary",
         [](FixtureAppModel& a) {
             a.store->fetch(QStringLiteral("event:a"))->setSummaryJSON(QStringLiteral("{\"overview\":\"first\"}"));
             a.store->save();
         },
         true, true},
        {"its summary is written anew",
         [](FixtureAppModel& a) {
             a.store->fetch(QStringLiteral("event:a"))->setSummaryJSON(QStringLiteral("{\"overview\":\"second\"}"));
             a.store->save();
         },
         true, true},
        {"the same summary is written again",
         [](FixtureAppModel& a) {
             a.store->fetch(QStringLiteral("event:a"))->setSummaryJSON(QStringLiteral("{\"overview\":\"second\"}"));
             a.store->save();
         },
         false, false},
    };
    // Two runs over the same steps: the model alone, then with Home on screen.
    std::vector<int> alone, withHome, pausesWithHome;
    for (bool shown : {false, true}) {
        FixtureAppModel app(fixture());
        recording(app, QStringLiteral("event:a"), QStringLiteral("Roadmap sync"));
        HomeSearch home;
        home.setAppModel(&app.model());
        home.setShown(shown);
        for (const Case& c : cases) {
            const int refreshes = app.search->refreshes;
            const int pauses = app.search->pauses;
            c.change(app);
            QCoreApplication::processEvents();
            (shown ? withHome : alone).push_back(app.search->refreshes - refreshes);
            if (shown)
                pausesWithHome.push_back(app.search->pauses - pauses);
        }
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(withHome[i] - alone[i], cases[i].refreshes ? 1 : 0) << cases[i].name;
        EXPECT_EQ(pausesWithHome[i], cases[i].pausesFirst ? 1 : 0) << cases[i].name;
    }
}

// Opening a hit leaves Home for the meeting's page, which pauses the index; Home on screen again brings it up to
// date, so the panel opened over it finds again instead of saying that it is still reading the library for ever.
TEST(HomeSearch, HomeBackAfterAHitOpenedItsMeetingBringsThePausedIndexUpToDate)
{
    FixtureAppModel app(fixture(true));
    Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
    m->setNotes(QStringLiteral("The heron budget is approved."));
    app.store->save();
    MeetingSearch& search = app.librarySearch->controller();
    HomeSearch home;
    home.setAppModel(&app.model());
    app->searchHost()->openSearch(QStringLiteral("all"), false);
    home.setShown(true);
    ASSERT_TRUE(spinUntil([&] { return search.ready() && !search.busy(); }, 20'000));

    SearchPanelModel panel;
    panel.setHost(app->searchHost());
    panel.setQuery(QStringLiteral("heron"));
    ASSERT_TRUE(spinUntil([&] { return panel.itemCount() > 0; }, 20'000));
    panel.open(false);
    home.setShown(false);
    panel.left();
    EXPECT_EQ(app->navigation().currentMeeting(), m);
    EXPECT_FALSE(app->navigation().searchOpen());
    EXPECT_FALSE(search.ready());

    app->searchHost()->openSearch(QStringLiteral("all"), false);
    home.setShown(true);
    panel.setQuery(QStringLiteral("heron"));
    ASSERT_TRUE(spinUntil([&] { return search.ready() && !search.busy() && panel.itemCount() > 0; }, 20'000))
        << "the index was left paused";
}
