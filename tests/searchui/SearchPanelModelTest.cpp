#include "TestSearchHost.h"
#include "searchui/SearchPanelModel.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class SearchPanelModelTest : public ::testing::Test {
protected:
    void SetUp() override { panel.setHost(&host); }

    MeetingSearch& search() { return *host.controller; }
    void hits(std::vector<SearchHit> list) { search().setHits(std::move(list)); }
    QString title(int group = 0, int row = 0) const
    {
        return panel.groups()[group].toMap()[QStringLiteral("rows")].toList()[row].toMap()[QStringLiteral("title")].toString();
    }

    TestSearchHost host;
    SearchPanelModel panel;
};

} // namespace

TEST_F(SearchPanelModelTest, ChangesOfQueryKindAndScopeResetTheListAndSearch)
{
    hits({makeHit("a", SearchKind::transcript, 1), makeHit("b", SearchKind::transcript, 0.9)});
    search().setQuery(QStringLiteral("budget"));
    panel.setSelected(1);
    panel.setPageOpen(true);
    panel.unfold(QStringLiteral("transcript"));
    panel.showMore();
    search().setKind(SearchKind::note);
    EXPECT_EQ(panel.selected(), 0);
    EXPECT_FALSE(panel.pageOpen());
    EXPECT_TRUE(panel.openGroups().isEmpty());
    EXPECT_EQ(panel.limit(), 40);

    // A search publishes its hits (here at once: the index is not ready); people mode resets without one.
    QSignalSpy published(&search(), &MeetingSearch::hitsChanged);
    search().setScopeKey(QStringLiteral("m1"));
    EXPECT_EQ(published.count(), 1);
    panel.setSelected(1);
    search().setPeopleMode(true);
    EXPECT_EQ(panel.selected(), 0);
    EXPECT_EQ(published.count(), 1);
}

TEST_F(SearchPanelModelTest, KeysMoveWithoutWrappingAndEscapeStepsBack)
{
    hits({makeHit("a", SearchKind::transcript, 1), makeHit("b", SearchKind::transcript, 0.9),
          makeHit("c", SearchKind::transcript, 0.8)});
    search().setQuery(QStringLiteral("budget"));
    hits({makeHit("a", SearchKind::transcript, 1), makeHit("b", SearchKind::transcript, 0.9),
          makeHit("c", SearchKind::transcript, 0.8)});
    ASSERT_EQ(panel.itemCount(), 3);
    panel.moveUp();
    EXPECT_EQ(panel.selected(), 0);
    panel.moveDown();
    panel.moveDown();
    panel.moveDown();
    EXPECT_EQ(panel.selected(), 2);
    // Fewer hits: the selection moves to the last item.
    hits({makeHit("a", SearchKind::transcript, 1)});
    EXPECT_EQ(panel.selected(), 0);

    search().setScopeKey(QStringLiteral("m1"));
    search().setScopeTitle(QStringLiteral("Budget review"));
    search().setPeopleMode(false);
    panel.setPageOpen(true);
    panel.pressEscape(); // the page view
    EXPECT_FALSE(panel.pageOpen());
    EXPECT_EQ(search().query(), QStringLiteral("budget"));
    search().setKind(SearchKind::note);
    panel.pressEscape(); // the query and the kind; the scope stays
    EXPECT_TRUE(search().query().isEmpty());
    EXPECT_EQ(search().kind(), SearchKind::all);
    EXPECT_EQ(search().scopeKey(), QStringLiteral("m1"));
    EXPECT_EQ(host.closes, 0);
    panel.pressEscape(); // the panel, with the scope
    EXPECT_EQ(host.closes, 1);
    EXPECT_FALSE(search().scopeKey());

    // A query of spaces is no query: Escape closes, but Delete deletes normally.
    search().setScopeKey(QStringLiteral("m1"));
    search().setQuery(QStringLiteral("  "));
    EXPECT_FALSE(panel.hasQuery());
    EXPECT_FALSE(panel.deleteOnEmpty());
    search().setQuery(QString());
    EXPECT_TRUE(panel.deleteOnEmpty());
    EXPECT_FALSE(search().scopeKey());
    EXPECT_EQ(panel.placeholder(), QStringLiteral("Search what was said, shown or shared"));
}

TEST_F(SearchPanelModelTest, FiltersSetTheKindOrPeopleModeOnlyWhenTheyDiffer)
{
    search().setKind(SearchKind::document);
    panel.chooseFilter(QStringLiteral("people"));
    EXPECT_TRUE(search().peopleMode());
    EXPECT_EQ(search().kind(), SearchKind::all);
    panel.chooseFilter(QStringLiteral("image"));
    EXPECT_FALSE(search().peopleMode());
    EXPECT_EQ(search().kind(), SearchKind::image);
    QStringList on;
    for (const QVariant& chip : panel.filters())
        if (chip.toMap()[QStringLiteral("on")].toBool())
            on << chip.toMap()[QStringLiteral("label")].toString();
    EXPECT_EQ(on, QStringList{QStringLiteral("Images")});
    QStringList labels;
    for (const QVariant& chip : panel.filters())
        labels << chip.toMap()[QStringLiteral("label")].toString();
    EXPECT_EQ(labels, (QStringList{"All", "People", "Meetings", "Notes", "Files", "Images", "Videos"}));
}

TEST_F(SearchPanelModelTest, ContentStatesAndMessages)
{
    struct Case {
        const char* name;
        std::function<void()> set;
        QString content, title, detail;
    };
    Meeting* m = host.meeting("m1", "Budget review");
    const std::vector<Case> cases{
        {"empty library", [] {}, "message", "Find anything you said or shared",
         "Try a person's name, a phrase from a call, or a file name."},
        {"recent", [&] { host.recent = {m}; }, "panes", "", ""},
        {"scope", [&] { search().setScopeKey(QStringLiteral("m1")); search().setScopeTitle(QStringLiteral("Budget review")); },
         "message", "Search inside \u201CBudget review\u201D",
         "What was said, shown or shared: the transcript, summary, notes, talking points and files."},
        {"not ready", [&] { search().setQuery(QStringLiteral("  budget ")); }, "message", "Still reading your library",
         "Results appear here as soon as it finishes."},
        {"ready, files", [&] { search().setQuery(QStringLiteral(" budget ")); search().setKind(SearchKind::document); search().setReady(true); search().setInstalled(true); },
         "message", "No results for \u201Cbudget\u201D", "Nothing in files. Try All."},
        {"ready, all", [&] { search().setQuery(QStringLiteral("budget")); search().setReady(true); search().setInstalled(true); },
         "message", "No results for \u201Cbudget\u201D", "Try fewer words, a person's name, or a phrase from the call."},
        {"offer", [&] { search().setQuery(QStringLiteral("budget")); search().setReady(true); }, "offer",
         "No exact match for \u201Cbudget\u201D", "Word search looks for these exact words."},
        {"error", [&] { search().setQuery(QStringLiteral("budget")); search().setReady(true); search().setError(QStringLiteral("Search failed. Try again.")); },
         "message", "Search couldn't finish", "Open Settings \u2192 Meetings \u2192 Search to try again."},
        {"people", [&] { search().setPeopleMode(true); }, "message", "No people yet",
         "People from your meetings' invites appear here."},
        {"people, query", [&] { search().setPeopleMode(true); search().setQuery(QStringLiteral("zed")); }, "message",
         "No one called \u201Czed\u201D", "Try a first name, or part of their email address."},
    };
    for (const Case& c : cases) {
        search().setReady(false); // no search starts while the cases are set up
        search().setQuery(QString());
        search().setKind(SearchKind::all);
        search().setScopeKey(std::nullopt);
        search().setScopeTitle(std::nullopt);
        search().setPeopleMode(false);
        search().setInstalled(false);
        search().setError(std::nullopt);
        host.recent.clear();
        c.set();
        EXPECT_EQ(panel.content(), c.content) << c.name;
        if (c.content == QStringLiteral("message") || c.content == QStringLiteral("offer")) {
            EXPECT_EQ(panel.messageTitle(), c.title) << c.name;
            EXPECT_EQ(panel.messageDetail(), c.detail) << c.name;
        }
    }
}

TEST_F(SearchPanelModelTest, WeakerMatchesShowMoreAndTheStatusLine)
{
    search().setQuery(QStringLiteral("budget"));
    search().setInstalled(true);
    search().setReady(true);
    std::vector<SearchHit> list;
    for (int i = 0; i < 95; ++i)
        list.push_back(makeHit(QStringLiteral("h%1").arg(i), SearchKind::transcript, i < 30 ? 1.0 : 0.2));
    hits(list);
    EXPECT_EQ(panel.weakerLabel(), QStringLiteral("65 weaker matches"));
    EXPECT_EQ(panel.status()[QStringLiteral("text")].toString(), QStringLiteral("95 results \u00B7 65 weaker"));
    EXPECT_FALSE(panel.showMoreOffered());
    panel.showWeakerMatches();
    EXPECT_TRUE(panel.weakerLabel().isEmpty());
    EXPECT_EQ(panel.status()[QStringLiteral("text")].toString(), QStringLiteral("95 results"));
    EXPECT_EQ(panel.shownHits().size(), 40);
    EXPECT_TRUE(panel.showMoreOffered());
    panel.showMore();
    EXPECT_EQ(panel.shownHits().size(), 80);
    panel.showMore();
    EXPECT_FALSE(panel.showMoreOffered());

    struct Case {
        const char* name;
        std::function<void()> set;
        QString kind, text;
    };
    const std::vector<Case> cases{
        {"error", [&] { search().setError(QStringLiteral("x")); }, "error", "Search isn't available right now."},
        {"call", [&] { host.call = true; search().setReady(false); }, "plain", "Search pauses during calls."},
        {"download", [&] { search().setDownloadingModel(true); search().setFraction(0.427); }, "download",
         "Getting smart search ready \u00B7 42% \u2014 word search works now"},
        {"download beyond one", [&] { search().setDownloadingModel(true); search().setFraction(7.0); }, "download",
         "Getting smart search ready \u00B7 100% \u2014 word search works now"},
        {"reading", [&] { search().setBusy(true); }, "reading", "Reading your library \u2014 more results may appear"},
        {"words", [&] { search().setInstalled(false); }, "words", "Exact words only."},
        {"one", [&] { hits({makeHit("a", SearchKind::transcript, 1)}); }, "plain", "1 result"},
        {"people", [&] { search().setPeopleMode(true); }, "plain", "0 people"},
    };
    for (const Case& c : cases) {
        search().setError(std::nullopt);
        host.call = false;
        search().setReady(true);
        search().setInstalled(true);
        search().setDownloadingModel(false);
        search().setFraction(std::nullopt);
        search().setBusy(false);
        search().setPeopleMode(false);
        c.set();
        EXPECT_EQ(panel.status()[QStringLiteral("kind")].toString(), c.kind) << c.name;
        EXPECT_EQ(panel.status()[QStringLiteral("text")].toString(), c.text) << c.name;
    }
}

TEST_F(SearchPanelModelTest, LeadingHitsTakeTheirCountsFromTheSearchAndAskForMoreRows)
{
    search().setQuery(QStringLiteral("budget"));
    search().setInstalled(true);
    search().setReady(true);
    // The panel hands the search the rules of its list: its rows, the weaker matches, the hidden meetings.
    EXPECT_FALSE(search().showing().everything);
    EXPECT_EQ(search().showing().rows, 40);
    EXPECT_FALSE(search().showing().weaker);
    host.hidden = {QStringLiteral("m9")};
    emit host.recordingsChanged();
    EXPECT_EQ(search().showing().hidden, QSet<QString>{QStringLiteral("m9")});

    // Leading hits only: the counts are those the search made over every hit, not those of the hits held.
    SearchResults results;
    for (int i = 0; i < 45; ++i)
        results.hits.push_back(makeHit(QStringLiteral("h%1").arg(i), SearchKind::transcript, 1.0));
    results.complete = false;
    results.results = 500;
    results.strong = 120;
    search().setResults(results);
    EXPECT_EQ(panel.status()[QStringLiteral("text")].toString(), QStringLiteral("500 results \u00B7 380 weaker"));
    EXPECT_EQ(panel.weakerLabel(), QStringLiteral("380 weaker matches"));
    EXPECT_EQ(panel.shownHits().size(), 40u);
    EXPECT_FALSE(panel.offersSmartSearch());
    panel.showWeakerMatches();
    EXPECT_TRUE(search().showing().weaker);
    EXPECT_TRUE(search().searching()); // more rows are asked for
    EXPECT_EQ(panel.status()[QStringLiteral("text")].toString(), QStringLiteral("Matching words\u2026"));
    search().setSearching(false);
    EXPECT_TRUE(panel.showMoreOffered());
    panel.showMore();
    EXPECT_EQ(search().showing().rows, 80);
    // A new query starts from the first rows again.
    search().setQuery(QStringLiteral("plan"));
    EXPECT_EQ(search().showing().rows, 40);
    EXPECT_FALSE(search().showing().weaker);
}

TEST_F(SearchPanelModelTest, OpeningEntries)
{
    Meeting* m = host.meeting("m1", "Budget review");
    host.recent = {m};
    emit host.recordingsChanged();
    panel.open(false); // a recent meeting narrows the search to it
    EXPECT_EQ(search().scopeKey(), QStringLiteral("m1"));
    EXPECT_EQ(search().scopeTitle(), QStringLiteral("Budget review"));
    EXPECT_EQ(host.closes, 0);
    search().setScopeKey(std::nullopt);
    search().setScopeTitle(std::nullopt);
    panel.open(true);
    EXPECT_EQ(host.openedMeetings, std::vector<QString>{QStringLiteral("m1")});
    EXPECT_EQ(host.closes, 1);

    search().setQuery(QStringLiteral("budget"));
    hits({makeHit("a", SearchKind::transcript, 1)});
    host.problem = QStringLiteral("This file was removed. Update search and try again.");
    panel.open(false);
    EXPECT_EQ(search().error(), host.problem);
    EXPECT_TRUE(host.opened.empty());
    host.problem.reset();
    // A meeting hidden for an undo is treated as removed.
    host.hidden.insert(QStringLiteral("m1"));
    hits({makeHit("a", SearchKind::transcript, 1)});
    EXPECT_EQ(panel.itemCount(), 0);
    host.hidden.clear();
    hits({makeHit("a", SearchKind::transcript, 1)});
    panel.activate(0);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0], (std::pair<QString, bool>{QStringLiteral("a"), false}));
    EXPECT_EQ(host.closes, 2);
    EXPECT_TRUE(search().query().isEmpty());
}

TEST_F(SearchPanelModelTest, TheOfferFollowsTheModelState)
{
    search().setQuery(QStringLiteral("budget"));
    search().setReady(true);
    EXPECT_TRUE(panel.offersSmartSearch());
    EXPECT_EQ(panel.offer()[QStringLiteral("compactTitle")].toString(), QStringLiteral("Missing something?"));
    EXPECT_EQ(panel.offer()[QStringLiteral("detail")].toString(),
              QStringLiteral("Smart search finds it by meaning, not only the exact words. 367 MB, runs on this computer."));
    search().setSearching(true);
    EXPECT_FALSE(panel.offersSmartSearch());
    host.requested = true;
    EXPECT_TRUE(panel.offersSmartSearch());
    host.state = {SearchHost::ModelState::Kind::waiting, std::nullopt, QStringLiteral("Waiting until your call ends")};
    EXPECT_EQ(panel.offer()[QStringLiteral("detail")].toString(), QStringLiteral("Waiting until your call ends."));
    EXPECT_EQ(panel.offer()[QStringLiteral("control")].toString(), QStringLiteral("none"));
    host.state = {SearchHost::ModelState::Kind::downloading, 0.999, {}};
    EXPECT_EQ(panel.offer()[QStringLiteral("detail")].toString(),
              QStringLiteral("99% \u00B7 Word search keeps working while it downloads."));
    host.state = {SearchHost::ModelState::Kind::downloading, std::nullopt, {}};
    EXPECT_EQ(panel.offer()[QStringLiteral("detail")].toString(), QStringLiteral("Word search keeps working while it downloads."));
    panel.acceptOffer();
    EXPECT_EQ(host.modelRequests, 1);
    panel.dismissOffer();
    EXPECT_FALSE(panel.offersSmartSearch());
}

// A transcript window's hit is shown, previewed and opened at the matched word, not at the window's first line.
TEST_F(SearchPanelModelTest, ATranscriptHitShowsAndOpensAtItsMatchedWord)
{
    host.meeting(QStringLiteral("m1"), QStringLiteral("Budget review"));
    TranscriptLine first;
    first.start = 1.0;
    first.text = QStringLiteral("We looked at the plan.");
    TranscriptLine later;
    later.start = 15.0;
    later.text = QStringLiteral("Then the marmalade order came up.");
    later.words = std::vector<TranscriptWord>{{QStringLiteral("Then"), 15.0, 15.3}, {QStringLiteral(" the"), 15.4, 15.6},
                                              {QStringLiteral(" marmalade"), 17.2, 17.8}};
    host.lines = {first, later};
    SearchPassage p = makeHit("w", SearchKind::transcript, 1).passage();
    p.text = first.text + QLatin1Char('\n') + later.text;
    p.seconds = 1.0;
    search().setQuery(QStringLiteral("marmalade"));
    hits({SearchHit(p, 1)});
    const QVariantMap row = panel.groups()[0].toMap()[QStringLiteral("rows")].toList()[0].toMap();
    EXPECT_EQ(row[QStringLiteral("badge")].toString(), QStringLiteral("0:17"));
    EXPECT_EQ(panel.preview()[QStringLiteral("primaryTitle")].toString(), QStringLiteral("Open at 0:17"));
    EXPECT_DOUBLE_EQ(panel.preview()[QStringLiteral("seconds")].toDouble(), 17.2);
    panel.open(false);
    ASSERT_EQ(host.openedAt.size(), 1u);
    EXPECT_EQ(host.openedAt.front(), std::optional<double>(17.2));
}

// A panel made ahead off screen keeps the rows it was made with while the library changes, and shows the change
// once it comes on screen; one that nothing changed for is not made again there.
TEST_F(SearchPanelModelTest, APanelMadeAheadMakesItsRowsAgainOnlyOnceShownAndOnlyIfSomethingChanged)
{
    Meeting* first = host.meeting("m1", "Budget review");
    host.recent = {first};
    emit host.recordingsChanged();
    ASSERT_EQ(panel.itemCount(), 1);
    panel.standBy();
    QSignalSpy changes(&panel, &SearchPanelModel::changed);
    panel.appeared();
    EXPECT_EQ(changes.count(), 0) << "nothing changed while it waited";

    panel.standBy();
    host.recent = {host.meeting("m2", "Design sync"), first};
    emit host.recordingsChanged();
    EXPECT_EQ(changes.count(), 0) << "not made again off screen";
    EXPECT_EQ(panel.itemCount(), 1);
    panel.appeared();
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(panel.itemCount(), 2);
    EXPECT_EQ(title(), QStringLiteral("Design sync"));
}

TEST_F(SearchPanelModelTest, AClosedPanelKeepsItsRowsWhileItLeavesAndFollowsAgainOnceShown)
{
    Meeting* m = host.meeting("m1", "Budget review");
    host.recent = {m};
    search().setQuery(QStringLiteral("budget"));
    hits({makeHit("a", SearchKind::transcript, 1), makeHit("b", SearchKind::note, 0.9)});
    panel.setSelected(1);
    const QVariantList shown = panel.groups();
    ASSERT_EQ(panel.itemCount(), 2);

    // Closing empties the search for the next panel, but this one is not made again for it, nor for a late
    // answer or a changed library while it goes.
    QSignalSpy changes(&panel, &SearchPanelModel::changed);
    panel.close();
    EXPECT_EQ(host.closes, 1);
    EXPECT_TRUE(search().query().isEmpty());
    hits({makeHit("c", SearchKind::transcript, 1)});
    emit host.recordingsChanged();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(panel.groups(), shown);
    EXPECT_EQ(panel.itemCount(), 2);

    // Back on screen it shows the emptied search: the recent meetings.
    panel.appeared();
    EXPECT_GE(changes.count(), 1);
    ASSERT_EQ(panel.itemCount(), 1);
    EXPECT_EQ(title(), QStringLiteral("Budget review"));

    // A query typed into a closed panel that stayed shows its hits.
    panel.close();
    search().setQuery(QStringLiteral("budget"));
    hits({makeHit("a", SearchKind::transcript, 1)});
    EXPECT_EQ(panel.itemCount(), 1);
    EXPECT_NE(panel.groups(), shown);
}
