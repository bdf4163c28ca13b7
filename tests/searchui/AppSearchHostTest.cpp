// The application's side of the search interface: what opens, what counts as removed, and the controller the
// panel drives staying in step with the model's own search fields.
#include "core/AppSearchHost.h"
#include "services/LibrarySearch.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "files/ViewerState.h"
#include "search/MeetingSearch.h"
#include "searchui/SearchPanelModel.h"

#include <QImage>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

FixtureAppModel::Options withLibrarySearch()
{
    FixtureAppModel::Options o;
    o.librarySearch = true;
    Settings settings;
    settings.hasCompletedOnboarding = true;
    o.settings = settings;
    return o;
}

SearchHit hitOf(const QString& meetingKey, SearchKind kind, std::optional<double> seconds = std::nullopt)
{
    SearchPassage p;
    p.id = meetingKey + QStringLiteral(":x#0");
    p.source = SearchSource(meetingKey + QStringLiteral(":x"), meetingKey, QStringLiteral("Budget review"),
                            QDateTime(QDate(2026, 3, 12), QTime(10, 0)), QString(), kind, QStringLiteral("Transcript"),
                            QString(), std::nullopt, std::nullopt, QStringLiteral("summary"));
    p.seconds = seconds;
    return SearchHit(p, 1);
}

} // namespace

TEST(AppSearchHostTest, AHiddenMeetingCountsAsRemovedAndNeverOpens)
{
    FixtureAppModel app(withLibrarySearch());
    Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
    SearchHost* host = app->searchHost();
    ASSERT_NE(host, nullptr);
    const SearchHit moment = hitOf(QStringLiteral("event:a"), SearchKind::transcript, 754.2);
    EXPECT_FALSE(host->hitProblem(moment));

    app->statusLine()->setHiddenMeetingKeys({QStringLiteral("event:a")});
    EXPECT_EQ(host->hitProblem(moment), QStringLiteral("This meeting was removed. Update search and try again."));
    host->openHit(moment, false);
    EXPECT_EQ(app->navigation().currentMeeting(), nullptr);
    EXPECT_FALSE(app->navigation().pendingSeek());

    app->statusLine()->setHiddenMeetingKeys({});
    host->openHit(moment, false);
    EXPECT_EQ(app->navigation().currentMeeting(), m);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Recording);
    EXPECT_EQ(app->navigation().pendingSeek(), 754.2);
}

TEST(AppSearchHostTest, ThePanelOpensAHitThroughTheModelAndClosesItself)
{
    FixtureAppModel app(withLibrarySearch());
    Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
    MeetingSearch& search = app.librarySearch->controller();
    app->searchHost()->openSearch(QStringLiteral("document"), false);
    EXPECT_TRUE(app->navigation().searchOpen());
    EXPECT_EQ(search.kind(), SearchKind::document);

    SearchPanelModel panel;
    panel.setHost(app->searchHost());
    panel.setQuery(QStringLiteral("budget"));
    // What the panel writes reaches the model's own copy, so a refresh keeps it.
    EXPECT_EQ(app->search().query, QStringLiteral("budget"));
    EXPECT_EQ(app->search().kind, QStringLiteral("document"));
    search.setHits({hitOf(QStringLiteral("event:a"), SearchKind::meeting)});
    ASSERT_EQ(panel.itemCount(), 1);
    panel.open(true);
    EXPECT_FALSE(app->navigation().searchOpen());
    EXPECT_EQ(app->navigation().currentMeeting(), m);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Summary);
    EXPECT_TRUE(search.query().isEmpty());
    EXPECT_TRUE(app->search().query.isEmpty());

    // The status line's "Settings" stores the section and shows the settings page.
    app->searchHost()->openSearch(QStringLiteral("all"), false);
    search.setError(QStringLiteral("Search failed. Try again."));
    panel.openSettings();
    EXPECT_EQ(app->navigation().section(), AppSection::Settings);
    EXPECT_EQ(app->defaults().value(QStringLiteral("settings.section")).toString(), QStringLiteral("meetings"));
    EXPECT_FALSE(app->navigation().searchOpen());
}

TEST(AppSearchHostTest, TheOfferNamesThePinnedDownload)
{
    FixtureAppModel app(withLibrarySearch());
    EXPECT_EQ(app->searchHost()->modelSize(), QStringLiteral("367 MB"));
}

// A picture hit whose file is still attached opens Mivo's viewer at that picture, among the meeting's other
// pictures, and leaves the current meeting and tab as they were; asked for its meeting, it opens the meeting.
TEST(AppSearchHostTest, APictureHitOpensTheViewerAtThatPicture)
{
    FixtureAppModel app(withLibrarySearch());
    Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    Resource* before = app.store->addScreenshot(picture, m);
    Resource* shot = app.store->addScreenshot(picture, m);
    ASSERT_TRUE(before && shot);
    SearchHit hit = hitOf(QStringLiteral("event:a"), SearchKind::image);
    SearchPassage p = hit.passage();
    p.source = SearchSource(p.source.id, p.source.meetingKey, p.source.meetingTitle, p.source.date, QString(),
                            SearchKind::image, shot->name(), QString(), std::nullopt, shot->id(), QStringLiteral("overview"));
    hit = SearchHit(p, 1);
    SearchHost* host = app->searchHost();
    EXPECT_FALSE(host->hitProblem(hit));

    host->openHit(hit, false);
    ASSERT_NE(app->viewer(), nullptr);
    EXPECT_TRUE(app->viewer()->isOpen());
    EXPECT_EQ(app->viewer()->currentId(), shot->idText());
    EXPECT_EQ(app->viewer()->index(), 1);
    EXPECT_EQ(app->navigation().currentMeeting(), nullptr);

    host->openHit(hit, true);
    EXPECT_EQ(app->navigation().currentMeeting(), m);
    EXPECT_EQ(app->navigation().tab(), WorkspaceTab::Overview);
}

// Ctrl+K over another page (a meeting's, a section's): the panel opens over the page, and the page gives way to
// Home only once the panel's first frame is on the screen. A panel closed before that frame, or another meeting
// opened meanwhile, is left as the user left it; from Home nothing waits for a frame.
TEST(AppSearchHostTest, OverAnotherPageThePanelShowsFirstAndThePageGivesWayAfterItsFrame)
{
    struct Case {
        const char* name;
        bool meetingOpen;
        AppSection section;
        std::function<void(FixtureAppModel&, Meeting* other)> beforeFrame;
        bool searchOpenAfter;
        bool homeAfter; // else the page shown before the frame stays
    };
    const std::vector<Case> cases{
        {"a meeting's page", true, AppSection::Recordings, {}, true, true},
        {"the settings page", false, AppSection::Settings, {}, true, true},
        {"the panel closed first", true, AppSection::Recordings,
         [](FixtureAppModel& app, Meeting*) { app->navigation().setSearchOpen(false); }, false, false},
        {"another meeting opened", true, AppSection::Recordings,
         [](FixtureAppModel& app, Meeting* other) { app->navigation().openMeeting(other, WorkspaceTab::Summary); }, true, false},
        {"Home", false, AppSection::Home, {}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureAppModel app(withLibrarySearch());
        Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
        Meeting* other = app.addMeeting(QStringLiteral("event:b"), QStringLiteral("Roadmap"));
        app.windows->holdsFrames = true;
        Navigation& nav = app->navigation();
        nav.setSection(c.section);
        if (c.meetingOpen)
            nav.openMeeting(m, WorkspaceTab::Summary);

        app->searchHost()->openSearch(QStringLiteral("all"), false);
        EXPECT_TRUE(nav.searchOpen());
        EXPECT_EQ(nav.searchOverPage(), c.meetingOpen || c.section != AppSection::Home);
        EXPECT_EQ(nav.section(), c.section) << "the page stays for the panel's frame";
        EXPECT_EQ(nav.currentMeeting(), c.meetingOpen ? m : nullptr);
        if (c.beforeFrame)
            c.beforeFrame(app, other);
        Meeting* before = nav.currentMeeting();
        const AppSection sectionBefore = nav.section();
        app.windows->drawFrame();
        EXPECT_EQ(nav.searchOpen(), c.searchOpenAfter);
        EXPECT_FALSE(nav.searchOverPage());
        if (c.homeAfter) {
            EXPECT_EQ(nav.currentMeeting(), nullptr);
            EXPECT_EQ(nav.section(), AppSection::Home);
        } else {
            EXPECT_EQ(nav.currentMeeting(), before);
            EXPECT_EQ(nav.section(), sectionBefore);
        }
    }
}
