#include "library/MeetingStore.h"
#include "search/MeetingSearch.h"
#include "search/SearchModelStore.h"
#include "support/SpinUntil.h"

#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// Runs the event loop for a while (the debounce and a search take well under this).
void runEvents(int ms) { spinUntil([] { return false; }, ms); }

class MeetingSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MeetingStore::Options options;
        options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
        options.autosave = false;
        store = std::make_unique<MeetingStore>(options);
        MeetingSearch::Options searchOptions;
        searchOptions.cache = dir.filePath(QStringLiteral("Search/index-v1.plist"));
        searchOptions.modelDirectory = dir.filePath(QStringLiteral("no-model"));
        search = std::make_unique<MeetingSearch>(searchOptions);
        QObject::connect(search.get(), &MeetingSearch::statusChanged,
                         [this] { statuses << search->status(); });
    }

    void addMeetings(int count)
    {
        for (int i = 0; i < count; ++i) {
            Meeting* meeting = store->insert(std::make_unique<Meeting>(
                QStringLiteral("m%1").arg(i), QString(), QStringLiteral("Meeting %1 budget").arg(i), MeetingSource::panel));
            meeting->setCreatedAt(QDateTime::fromMSecsSinceEpoch(1700000000000 + i * 1000, Qt::UTC));
        }
        store->save();
    }

    bool refreshed()
    {
        search->refresh(store.get(), std::nullopt, false, false);
        return spinUntil([this] { return !search->busy(); });
    }

    // 6,000 meetings with "budget" in each, indexed, and a list that shows 40 rows.
    bool listOfSixThousand()
    {
        addMeetings(6000);
        if (!refreshed())
            return false;
        showing.everything = false;
        showing.rows = 40;
        search->setShowing(showing);
        return true;
    }

    QTemporaryDir dir;
    std::unique_ptr<MeetingStore> store;
    std::unique_ptr<MeetingSearch> search;
    QStringList statuses;
    SearchShowing showing;
};

} // namespace

TEST_F(MeetingSearchTest, ARefreshReportsProgressAndEndsReady)
{
    addMeetings(25);
    EXPECT_FALSE(search->installed());
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(statuses.first(), QStringLiteral("Updating search"));
    EXPECT_EQ(statuses.at(1), QStringLiteral("Indexing keywords"));
    EXPECT_TRUE(statuses.at(2).startsWith(QStringLiteral("Indexing ")) && statuses.at(2).endsWith(QStringLiteral(" of 25 sources")))
        << statuses.at(2).toStdString();
    EXPECT_TRUE(statuses.contains(QStringLiteral("Indexing 25 of 25 sources")));
    EXPECT_EQ(statuses.last(), QStringLiteral("Keyword search ready"));
    EXPECT_TRUE(search->ready());
    EXPECT_FALSE(search->semantic());
    EXPECT_EQ(search->passageCount(), 25);
    EXPECT_EQ(search->warningCount(), 0);
    EXPECT_FALSE(search->fraction());
}

// The worker counts every source; while the interface was busy (closing a meeting page, opening the search
// panel), a report for each of hundreds of sources waited for it and then ran all at once, each one redrawing
// what follows the index. Now one report waits at a time, with the newest count, and the last count arrives.
TEST_F(MeetingSearchTest, ProgressReportsWaitingForABusyInterfaceAreOne)
{
    addMeetings(600);
    search->refresh(store.get(), std::nullopt, false, false);
    // The interface thread busy while the worker indexes.
    QThread::msleep(2000);
    ASSERT_TRUE(spinUntil([this] { return !search->busy(); }));
    const QStringList reports = statuses.filter(QStringLiteral(" of 600 sources"));
    EXPECT_LT(reports.size(), 50) << reports.size() << " reports";
    EXPECT_TRUE(statuses.contains(QStringLiteral("Indexing 600 of 600 sources")));
    EXPECT_EQ(statuses.last(), QStringLiteral("Keyword search ready"));
    EXPECT_EQ(search->passageCount(), 600);
}

TEST_F(MeetingSearchTest, AnEmptyLibraryReportsAWholeFraction)
{
    QList<double> fractions;
    QObject::connect(search.get(), &MeetingSearch::fractionChanged, [&] {
        if (search->fraction())
            fractions << *search->fraction();
    });
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(fractions, QList<double>{1.0});
    EXPECT_EQ(search->passageCount(), 0);
    EXPECT_TRUE(search->ready());
}

TEST_F(MeetingSearchTest, QueriesAreDebouncedScopedAndDroppedWhenStale)
{
    addMeetings(3);
    ASSERT_TRUE(refreshed());
    const int before = search->searchesRun();

    // Two finds within the pause run one search.
    search->setQuery(QStringLiteral("budget"));
    search->find();
    search->find();
    EXPECT_TRUE(search->searching());
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    EXPECT_EQ(search->searchesRun() - before, 1);
    EXPECT_EQ(search->hits().size(), 3u);

    // Blank: emptied at once, no search.
    search->setQuery(QStringLiteral("   "));
    search->find();
    EXPECT_TRUE(search->hits().empty());
    EXPECT_FALSE(search->searching());

    // A scope keeps that meeting's hits only.
    search->setQuery(QStringLiteral("budget"));
    search->setScopeKey(QStringLiteral("m1"));
    search->find();
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    ASSERT_EQ(search->hits().size(), 1u);
    EXPECT_EQ(search->hits()[0].passage().source.meetingKey, QStringLiteral("m1"));

    // A query or scope changed while the search ran: nothing is published.
    int published = 0;
    QObject::connect(search.get(), &MeetingSearch::hitsChanged, [&] { ++published; });
    search->find();
    search->setQuery(QStringLiteral("budget meeting"));
    runEvents(500);
    EXPECT_EQ(published, 0);
    search->find();
    search->setScopeKey(std::nullopt);
    runEvents(500);
    EXPECT_EQ(published, 0);
    EXPECT_TRUE(search->searching());
}

TEST_F(MeetingSearchTest, CallsPauseAndBusyRefreshesAreNotRestarted)
{
    addMeetings(40);
    search->refresh(store.get(), std::nullopt, false, false);
    const int generation = search->generation();
    // A second refresh while busy does nothing.
    search->refresh(store.get(), std::nullopt, false, false);
    EXPECT_EQ(search->generation(), generation);
    // A call pauses it; its later reports are dropped.
    search->refresh(store.get(), std::nullopt, true, false);
    EXPECT_EQ(search->status(), QStringLiteral("Search paused"));
    EXPECT_FALSE(search->busy());
    EXPECT_FALSE(search->ready());
    runEvents(300);
    EXPECT_EQ(search->status(), QStringLiteral("Search paused"));
    // After the call a refresh starts again and completes.
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(search->status(), QStringLiteral("Keyword search ready"));
    EXPECT_EQ(search->passageCount(), 40);
    // The recorded meeting is left out.
    search->refresh(store.get(), QStringLiteral("m0"), false, false);
    ASSERT_TRUE(spinUntil([this] { return !search->busy(); }));
    EXPECT_EQ(search->passageCount(), 39);
}

// The refresh reads the library when it starts and makes the sources on its worker: what changes meanwhile (a
// rename, a deletion) neither reaches that refresh nor trips it, and the next refresh has it.
TEST_F(MeetingSearchTest, ChangesDuringARefreshWaitForTheNext)
{
    addMeetings(800);
    search->refresh(store.get(), std::nullopt, false, false);
    ASSERT_TRUE(search->busy());
    // The read takes a few turns on a slow machine (a change between its pieces may reach it: the upkeep restarts
    // a refresh on every change); these come once it is done.
    ASSERT_TRUE(spinUntil([this] { return statuses.contains(QStringLiteral("Indexing keywords")); }));
    store->fetch(QStringLiteral("m5"))->setTitle(QStringLiteral("Meeting 5 zeppelin"));
    ASSERT_TRUE(store->erase(store->fetch(QStringLiteral("m7"))));
    store->save();
    ASSERT_TRUE(spinUntil([this] { return !search->busy(); }));
    EXPECT_EQ(search->status(), QStringLiteral("Keyword search ready"));
    EXPECT_EQ(search->passageCount(), 800);
    search->setQuery(QStringLiteral("zeppelin"));
    search->find();
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    EXPECT_TRUE(search->hits().empty());

    ASSERT_TRUE(refreshed());
    EXPECT_EQ(search->passageCount(), 799);
    search->find();
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    ASSERT_EQ(search->hits().size(), 1u);
    EXPECT_EQ(search->hits().front().passage().source.meetingKey, QStringLiteral("m5"));
}

// The refresh reads the library a piece at a time, letting the event loop run between pieces; a read still out
// when the search or the store goes away ends there, without a crash or a read of a gone store.
TEST_F(MeetingSearchTest, TheLibraryIsReadInPiecesAndAReadOutSurvivesTheSearchOrTheStoreGoing)
{
    addMeetings(30);
    MeetingStore::Options storeOptions;
    storeOptions.supportFolder = dir.filePath(QStringLiteral("Mivo"));
    storeOptions.autosave = false;
    const auto reopen = [&] {
        store.reset();
        store = std::make_unique<MeetingStore>(storeOptions); // nothing of the library in memory
    };
    MeetingSearch::Options options;
    options.cache = dir.filePath(QStringLiteral("Pieces/index-v1.plist"));
    options.modelDirectory = dir.filePath(QStringLiteral("no-model"));
    options.libraryPiece = 4;
    options.libraryTurn = std::chrono::milliseconds(0); // a piece a turn
    const auto started = [&] {
        reopen();
        auto made = std::make_unique<MeetingSearch>(options);
        made->refresh(store.get(), std::nullopt, false, false);
        return made;
    };

    auto pieces = started();
    EXPECT_EQ(store->heldMeetingCount(), 4u) << "one piece in the call, the rest in later turns";
    EXPECT_TRUE(pieces->busy());
    ASSERT_TRUE(spinUntil([&] { return !pieces->busy(); }));
    EXPECT_EQ(pieces->status(), QStringLiteral("Keyword search ready"));
    EXPECT_EQ(pieces->passageCount(), 30);
    EXPECT_EQ(store->heldMeetingCount(), 30u);

    pieces = started();
    pieces.reset();
    runEvents(100);
    EXPECT_EQ(store->heldMeetingCount(), 4u) << "a gone search reads no further";

    pieces = started();
    int ended = 0;
    QObject::connect(pieces.get(), &MeetingSearch::refreshEnded, [&] { ++ended; });
    store.reset();
    ASSERT_TRUE(spinUntil([&] { return !pieces->busy(); }));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(pieces->error(),
              QStringLiteral("Search could not finish. The meeting library could not be opened. Reopen Mivo and try again."));
    EXPECT_FALSE(pieces->ready());
}

// A pause while the worker makes the sources of a large library stops the refresh there: no part of the library
// reaches the index (which would drop every meeting not yet made), and the next refresh reuses what it holds.
TEST_F(MeetingSearchTest, APauseWhileTheSourcesAreMadeLeavesTheIndexWhole)
{
    addMeetings(3000);
    ASSERT_TRUE(refreshed());
    ASSERT_EQ(search->passageCount(), 3000);
    for (int round = 0; round < 3; ++round) {
        search->refresh(store.get(), std::nullopt, false, false);
        search->pause(true);
        EXPECT_EQ(search->status(), QStringLiteral("Search paused"));
        runEvents(200);
        EXPECT_EQ(search->status(), QStringLiteral("Search paused")) << "the stopped refresh reports nothing more";
        EXPECT_EQ(search->index().passageCount(), 3000u) << "round " << round;
    }
    ASSERT_TRUE(refreshed());
    EXPECT_EQ(search->passageCount(), 3000);
    EXPECT_EQ(search->index().lastCutCount(), 0) << "every source reused by its fingerprint";
}

TEST_F(MeetingSearchTest, AFailedRefreshKeepsEarlierResults)
{
    addMeetings(2);
    ASSERT_TRUE(refreshed());
    search->setQuery(QStringLiteral("budget"));
    search->find();
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    ASSERT_EQ(search->hits().size(), 2u);
    // A download that cannot happen (no file to fetch, so nothing reaches the network): the refresh fails, the
    // index stays searchable with its hits. (The failure may already be in when the call returns, when nothing
    // before it is still running.)
    SearchModelStore::setOverridesForTesting(SearchModelStore::Overrides{});
    struct Restore {
        ~Restore() { SearchModelStore::setOverridesForTesting(std::nullopt); }
    } restore;
    int downloadFailures = 0;
    QObject::connect(search.get(), &MeetingSearch::modelDownloadFailed, [&](const std::exception_ptr& error) {
        ++downloadFailures;
        EXPECT_TRUE(error) << "the setup is handed what failed";
    });
    search->refresh(store.get(), std::nullopt, false, true);
    EXPECT_TRUE(search->ready());
    ASSERT_TRUE(spinUntil([this] { return !search->busy(); }));
    EXPECT_EQ(downloadFailures, 1) << "the model setup hears of the failed download";
    EXPECT_EQ(search->status(), QStringLiteral("Search unavailable"));
    EXPECT_EQ(search->error(), QStringLiteral("Search could not finish. The search model cannot be downloaded in this build."));
    EXPECT_EQ(search->hits().size(), 2u);
    EXPECT_TRUE(search->ready());
    // The next refresh clears the error.
    search->refresh(nullptr, std::nullopt, false, false);
    ASSERT_TRUE(spinUntil([this] { return !search->busy(); }));
    EXPECT_EQ(search->error(),
              QStringLiteral("Search could not finish. The meeting library could not be opened. Reopen Mivo and try again."));
}

// "Show more" asks for the same search with more rows (a few here: many rank every hit at once): its rows come first with the counts already shown, so the
// offers that read them do not go and come back; another query's rows never carry them.
TEST_F(MeetingSearchTest, MoreRowsOfTheSameSearchKeepItsCountsWhileTheyAreMadeAgain)
{
    ASSERT_TRUE(listOfSixThousand());
    std::vector<std::pair<bool, size_t>> seen; // pending, results
    QObject::connect(search.get(), &MeetingSearch::hitsChanged,
                     [&] { seen.emplace_back(search->countsPending(), search->resultCount()); });
    const auto run = [&](const QString& query, int rows) {
        seen.clear();
        showing.rows = rows;
        search->setShowing(showing);
        search->setQuery(query);
        search->find();
        return spinUntil([this] { return !search->searching(); });
    };
    ASSERT_TRUE(run(QStringLiteral("budget"), 40));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(false, size_t(6000)));

    ASSERT_TRUE(run(QStringLiteral("budget"), 45));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(true, size_t(6000))) << "the rows carry the counts shown";
    EXPECT_EQ(seen[1], std::make_pair(false, size_t(6000)));

    ASSERT_TRUE(run(QStringLiteral("budget meeting"), 40));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].second, 0u) << "another query's counts are not carried";
    ASSERT_TRUE(run(QStringLiteral("budget"), 45));
    ASSERT_FALSE(seen.empty());
    if (seen[0].first)
        EXPECT_EQ(seen[0].second, 0u) << "counts of a search before the last are not carried";
}

TEST_F(MeetingSearchTest, TheRowsComeFirstAndTheCountsOnlyOnceTheyAreTrue)
{
    ASSERT_TRUE(listOfSixThousand());
    struct Seen {
        QStringList ids;
        bool pending;
        bool searching;
        size_t results;
        size_t strong;
    };
    std::vector<Seen> seen;
    QObject::connect(search.get(), &MeetingSearch::hitsChanged, [&] {
        QStringList ids;
        for (const SearchHit& hit : search->hits())
            ids << hit.id();
        seen.push_back({ids, search->countsPending(), search->searching(), search->resultCount(), search->strongCount()});
    });
    search->setQuery(QStringLiteral("budget"));
    search->find();
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    // The rows, while the search still runs and with no count yet; then the same rows with the counts of all.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].pending);
    EXPECT_TRUE(seen[0].searching);
    EXPECT_EQ(seen[0].results, 0u);
    EXPECT_EQ(seen[0].strong, 0u);
    EXPECT_GE(seen[0].ids.size(), 40);
    EXPECT_FALSE(seen[1].pending);
    EXPECT_EQ(seen[1].ids, seen[0].ids);
    EXPECT_EQ(seen[1].results, 6000u);
    EXPECT_EQ(seen[1].strong, 6000u);
    EXPECT_FALSE(search->countsPending());

    // Another query while the counts are made: the old query's counts are never published.
    seen.clear();
    search->setQuery(QStringLiteral("Budget"));
    search->find();
    ASSERT_TRUE(spinUntil([&] { return !seen.empty(); }));
    EXPECT_TRUE(seen.back().pending);
    const size_t switched = seen.size();
    search->setQuery(QStringLiteral("meeting 7"));
    search->find();
    ASSERT_TRUE(spinUntil([this] { return !search->searching(); }));
    runEvents(300);
    ASSERT_GT(seen.size(), switched);
    for (size_t k = switched; k < seen.size(); ++k) {
        EXPECT_FALSE(seen[k].pending);
        ASSERT_EQ(seen[k].ids.size(), 1) << k;
        EXPECT_TRUE(seen[k].ids[0].startsWith(QStringLiteral("m7:"))) << seen[k].ids[0].toStdString();
        EXPECT_EQ(seen[k].results, 1u);
    }
}
