// The application's side of the search interface: what opens, what counts as removed, and the controller the
// panel drives staying in step with the model's own search fields.
#include "core/AppSearchHost.h"
#include "core/LibrarySearch.h"
#include "doubles/FixtureAppModel.h"
#include "library/MeetingStore.h"
#include "library/Models.h"
#include "search/MeetingSearch.h"
#include "searchui/SearchPanelModel.h"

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
    EXPECT_EQ(app->currentMeeting(), nullptr);
    EXPECT_FALSE(app->pendingPlaybackSeek());

    app->statusLine()->setHiddenMeetingKeys({});
    host->openHit(moment, false);
    EXPECT_EQ(app->currentMeeting(), m);
    EXPECT_EQ(app->workspaceTab(), WorkspaceTab::Recording);
    EXPECT_EQ(app->pendingPlaybackSeek(), 754.2);
}

TEST(AppSearchHostTest, ThePanelOpensAHitThroughTheModelAndClosesItself)
{
    FixtureAppModel app(withLibrarySearch());
    Meeting* m = app.addMeeting(QStringLiteral("event:a"), QStringLiteral("Budget review"));
    MeetingSearch& search = app.librarySearch->controller();
    app->openSearch(QStringLiteral("document"), false);
    EXPECT_TRUE(app->searchOpen());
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
    EXPECT_FALSE(app->searchOpen());
    EXPECT_EQ(app->currentMeeting(), m);
    EXPECT_EQ(app->workspaceTab(), WorkspaceTab::Summary);
    EXPECT_TRUE(search.query().isEmpty());
    EXPECT_TRUE(app->search().query.isEmpty());

    // The status line's "Settings" stores the section and shows the settings page.
    app->openSearch(QStringLiteral("all"), false);
    search.setError(QStringLiteral("Search failed. Try again."));
    panel.openSettings();
    EXPECT_EQ(app->section(), AppSection::Settings);
    EXPECT_EQ(app->defaults().value(QStringLiteral("settings.section")).toString(), QStringLiteral("meetings"));
    EXPECT_FALSE(app->searchOpen());
}

TEST(AppSearchHostTest, TheOfferNamesThePinnedDownload)
{
    FixtureAppModel app(withLibrarySearch());
    EXPECT_EQ(app->searchHost()->modelSize(), QStringLiteral("367 MB"));
}
