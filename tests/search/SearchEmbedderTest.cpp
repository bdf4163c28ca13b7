/*
 * Runs text embedding against a real model file, from single vectors up to a search by meaning.
 * The first tests call the embedder alone: unit length, repeatability, loading and unloading,
 * errors, stopping, and several texts in one call. The others put it under an index: passages are
 * cut from a source, given vectors, written to a cache file and ranked against a query vector. The
 * fixture finds or generates the model once for the suite, then points the model store and the
 * thread count at test values around each test, so an embedder has to be made inside a test body.
 */
#include "EmbeddingTestModel.h"
#include "base/MivoError.h"
#include "search/LibrarySources.h"
#include "search/MeetingSearch.h"
#include "search/SearchEmbedder.h"
#include "search/SearchIndex.h"
#include "search/SearchModelStore.h"
#include "library/MeetingStore.h"
#include "summaries/LlamaModel.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One generated model for the whole file. Writing it takes most of these tests' time, so a test run writes it
// once (the CTest fixture SearchEmbedderModel.Write) and names its folder in MIVO_EMBEDDING_TEST_MODEL; the
// tests only read it. Run by hand, the process writes its own.
class SearchEmbedderTest : public ::testing::Test {
protected:
    // Leaves its outcome in `ready` and `shared` for SetUp to act on, so a missing model is
    // reported by each test.
    static void SetUpTestSuite()
    {
        const QString given = qEnvironmentVariable("MIVO_EMBEDDING_TEST_MODEL");
        if (!given.isEmpty()) {
            modelFolder = given;
            shared = true;
            // QFileInfo gives size 0 for a file that does not exist, so one check covers both a
            // missing file and an empty one.
            ready = QFileInfo(modelFile(SearchModelStore::modelFile)).size() > 0 &&
                    QFileInfo(modelFile(SearchModelStore::tokenizerFile)).size() > 0;
            return;
        }
        folder = new QTemporaryDir;
        modelFolder = folder->path();
        ready = EmbeddingTestModel::write(modelFolder);
    }
    static void TearDownTestSuite()
    {
        // With a model named by the environment, `folder` is still null and the delete does
        // nothing; that folder belongs to the run and stays. A folder of this process's own is
        // removed from disk by the QTemporaryDir destructor.
        delete folder;
        folder = nullptr;
    }
    static QString modelFile(const QString& name) { return modelFolder + QLatin1Char('/') + name; }
    void SetUp() override
    {
        // A model promised by the environment but absent is a broken run and fails. A model this
        // process could not generate is a limit of the machine, and the test is skipped. Either
        // way SetUp returns here and GoogleTest does not run the test body.
        if (!ready && shared)
            FAIL() << "the run's test model is missing from " << modelFolder.toStdString();
        if (!ready)
            GTEST_SKIP() << "the test model could not be generated (no vocabulary GGUF)";
        // Two compute threads: the tests run beside others, and more threads than free cores stall the runtime.
        SearchEmbedder::setThreadsForTesting(2);
        // The store's asset list becomes the two generated files, checked by size.
        SearchModelStore::Overrides overrides;
        for (const QString& name : {SearchModelStore::modelFile, SearchModelStore::tokenizerFile})
            overrides.assets.push_back({name, QFileInfo(modelFile(name)).size(), std::nullopt});
        // The sizes are read from the files themselves, so the check holds for whatever model was
        // generated.
        SearchModelStore::setOverridesForTesting(overrides);
    }
    void TearDown() override
    {
        // Both settings are static and would outlast the test, so they are cleared here.
        // GoogleTest calls this after a failed or skipped SetUp too, when there may be nothing to
        // clear.
        SearchModelStore::setOverridesForTesting(std::nullopt);
        SearchEmbedder::setThreadsForTesting(std::nullopt);
    }

    // Static because GoogleTest makes a new fixture object for each test, while the model is set
    // up once for the suite.
    static inline QTemporaryDir* folder = nullptr;
    static inline QString modelFolder;
    static inline bool shared = false;
    static inline bool ready = false;
};

// Summed in double, so that rounding over 768 floats stays far below the 1e-4 the tests allow.
double length(const std::vector<float>& v)
{
    double sum = 0;
    for (float x : v)
        sum += double(x) * x;
    return std::sqrt(sum);
}

// A bare dot product, which equals the cosine only for vectors of length 1: (0.6, 0.8) and (0.8,
// 0.6) give 0.96. `b` must be at least as long as `a`, whose size bounds the loop.
double cosine(const std::vector<float>& a, const std::vector<float>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += double(a[i]) * b[i];
    return sum;
}

} // namespace

TEST_F(SearchEmbedderTest, TextsBecomeUnitVectorsWithTheirTaskPrefixes)
{
    SearchEmbedder embedder(modelFolder);
    const auto query = embedder.text(QStringLiteral("travel budget"), true, {});
    const auto passage = embedder.text(QStringLiteral("travel budget"), false, {});
    ASSERT_EQ(query.size(), 768u);
    EXPECT_NEAR(length(query), 1.0, 1e-4);
    EXPECT_NEAR(length(passage), 1.0, 1e-4);
    EXPECT_LT(cosine(query, passage), 0.99999); // different prefixes
    // Compared float for float, with no tolerance: the same text and prefix must give the very
    // same vector, also after the model is unloaded and loaded again below.
    EXPECT_EQ(embedder.text(QStringLiteral("travel budget"), true, {}), query); // deterministic

    const auto ids = embedder.ids(QStringLiteral("travel budget"), true, {});
    EXPECT_EQ(ids.front(), 2);
    EXPECT_EQ(ids.back(), 1);
    // A long text is cut to 512 ids and still embeds.
    QString longText;
    // The numbered words take more than one id each on average, which is how 400 of them reach the
    // limit of 512.
    for (int i = 0; i < 400; ++i)
        longText += QStringLiteral("word%1 ").arg(i);
    EXPECT_EQ(embedder.ids(longText, false, {}).size(), 512u);
    EXPECT_EQ(embedder.text(longText, false, {}).size(), 768u);

    // Unloaded, the next text loads again.
    embedder.unload();
    EXPECT_FALSE(embedder.isLoaded());
    EXPECT_EQ(embedder.text(QStringLiteral("travel budget"), true, {}), query);
}

TEST_F(SearchEmbedderTest, MissingOrStoppedModels)
{
    QTemporaryDir empty;
    SearchEmbedder missing(empty.path());
    // Constructing an embedder on an empty folder succeeds; the error comes with the first text,
    // when the model is needed. Reaching ADD_FAILURE means that nothing was thrown.
    try {
        missing.text(QStringLiteral("x"), true, {});
        ADD_FAILURE();
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Download the search model first."));
    }
    // The flag is already set when the text is asked for, so the call has to give up before the
    // model is loaded, as the isLoaded check confirms.
    auto stop = std::make_shared<std::atomic<bool>>(true);
    SearchEmbedder stopped(modelFolder);
    EXPECT_THROW(stopped.text(QStringLiteral("x"), true, stop), LlamaModel::Cancelled);
    EXPECT_FALSE(stopped.isLoaded());
    // A vector of zeros has no direction and cannot be scaled to length 1, so it is an error
    // rather than a result. The temporary vector lives until the call has returned, which keeps
    // its data pointer valid.
    EXPECT_THROW(SearchEmbedder::normalised(std::vector<float>(768, 0.0f).data(), 768), MivoError);
    std::vector<float> nan(768, 1.0f);
    // One NaN among 768 values is enough: it makes the sum of squares, and so the length, NaN.
    nan[5] = std::nanf("");
    EXPECT_THROW(SearchEmbedder::normalised(nan.data(), 768), MivoError);
    EXPECT_THROW(SearchEmbedder::normalised(nan.data(), 767), MivoError);
}

TEST_F(SearchEmbedderTest, MeaningSearchEmbedsEveryPassageAndEachQuery)
{
    QTemporaryDir dir;
    MeetingStore::Options options;
    options.supportFolder = dir.filePath(QStringLiteral("Mivo"));
    options.autosave = false;
    MeetingStore store(options);
    Meeting* meeting = store.insert(std::make_unique<Meeting>(QStringLiteral("m1"), QString(),
                                                              QStringLiteral("Offsite planning"), MeetingSource::panel));
    meeting->setNotes(QStringLiteral("Lisbon venue booked for the team offsite."));
    store.save();

    // A keyword-only index first; the first meaning refresh embeds what it lacks.
    const QString cache = dir.filePath(QStringLiteral("Search/index-v1.plist"));
    {
        // The scope ends this index before MeetingSearch opens the same cache path, so what the
        // search finds there comes from the file.
        SearchIndex index(cache, modelFolder);
        index.prepare(LibrarySources::searchSources(store, std::nullopt), false, {}, {});
    }
    MeetingSearch::Options searchOptions;
    searchOptions.cache = cache;
    searchOptions.modelDirectory = modelFolder;
    MeetingSearch search(searchOptions);
    EXPECT_TRUE(search.installed());
    search.refresh(&store, std::nullopt, false, false);
    // The refresh goes on after the call returns, so status and counts are read only once busy()
    // has cleared.
    ASSERT_TRUE(spinUntil([&] { return !search.busy(); }, 60000));
    EXPECT_EQ(search.status(), QStringLiteral("On-device search ready"));
    EXPECT_TRUE(search.semantic());
    // Both sources were already in the keyword index, yet they count as cut again because their
    // passages had no vectors.
    EXPECT_EQ(search.index().lastCutCount(), 2);
    size_t passages = 0;
    for (const PassageBlockRef& block : search.index().published()) {
        // The vectors are in the file and in memory alike.
        for (size_t i = 0; i < block->size(); ++i)
            EXPECT_EQ(block->vectorOf(i, false).size(), 768u);
        for (const SearchPassage& passage : block->materialize()) {
            EXPECT_EQ(passage.vector.size(), 768u) << passage.id.toStdString();
            ++passages;
        }
    }
    // Without this, an index that published nothing would pass the loops above unchecked.
    EXPECT_GT(passages, 0u);
    search.setQuery(QStringLiteral("lisbon"));
    search.find();
    ASSERT_TRUE(spinUntil([&] { return !search.searching(); }, 30000));
    ASSERT_FALSE(search.hits().empty());
    EXPECT_EQ(search.hits()[0].passage().source.id, QStringLiteral("m1:notes"));
    // Pausing frees the model.
    search.pause(true);
    // The model is freed some time after pause returns, hence the wait instead of a direct check.
    ASSERT_TRUE(spinUntil([&] { return !search.index().embedder().isLoaded(); }, 30000));
}

TEST_F(SearchEmbedderTest, TextsInOneCallGetTheVectorsTheyGetAlone)
{
    // Three texts to a call and at most 700 ids: the long texts go alone, the short ones side by side.
    SearchEmbedder::setBatchingForTesting(std::make_pair(3, 700));
    // The limits are in force only while the embedder is constructed and are cleared before its
    // first call, so construction is when they have to be taken.
    SearchEmbedder embedder(modelFolder);
    SearchEmbedder::setBatchingForTesting(std::nullopt);
    std::vector<QString> texts;
    for (const int words : {1, 5, 40, 2, 300, 900, 3, 60, 7})
        texts.push_back(QStringLiteral("budget vendor pilot launch ").repeated(words / 4 + 1).left(words * 7));
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    const std::vector<std::vector<float>> together = embedder.texts(texts, false, stop);
    ASSERT_EQ(together.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::vector<float> alone = embedder.text(texts[i], false, stop);
        ASSERT_EQ(together[i].size(), 768u);
        EXPECT_NEAR(length(together[i]), 1.0, 1e-4);
        // Close rather than equal, since computing texts side by side may round differently from
        // computing one alone. The index in the message names the text that went wrong.
        EXPECT_GT(cosine(together[i], alone), 0.999) << i;
    }
    // Distinct texts keep distinct vectors (no sequence took another's).
    EXPECT_LT(cosine(together[0], together[5]), 0.9999);
    EXPECT_TRUE(embedder.texts({}, false, stop).empty());
    // The embedder was given this same shared flag, and its model is loaded by now, so this covers
    // stopping a working embedder, unlike the stop before loading tested above.
    stop->store(true);
    EXPECT_THROW(embedder.texts(texts, false, stop), LlamaModel::Cancelled);
}

namespace {

// A recording of 120 lines of their own words, 4.2 s apart.
QString writeRecording(const QString& path)
{
    QJsonArray lines;
    static const QStringList words{QStringLiteral("budget"), QStringLiteral("vendor"), QStringLiteral("pilot"),
                                   QStringLiteral("launch"), QStringLiteral("hiring"), QStringLiteral("venue"),
                                   QStringLiteral("contract"), QStringLiteral("roadmap"), QStringLiteral("review")};
    for (int i = 0; i < 120; ++i) {
        QStringList text{QStringLiteral("line %1").arg(i)};
        for (int w = 0; w < 12 + i % 7; ++w)
            text << words[(i * 7 + w * 3) % words.size()];
        lines.append(QJsonObject{{QStringLiteral("text"), text.join(QLatin1Char(' '))},
                                 {QStringLiteral("start"), i * 4.2},
                                 {QStringLiteral("who"), QStringLiteral("Ada")}});
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(lines).toJson());
    return path;
}

// Carries no text, only the URL of the recording, so its passages have to be read from that file.
SearchSource recordingSource(const QString& path)
{
    return SearchSource(QStringLiteral("m:transcript"), QStringLiteral("m"), QStringLiteral("Weekly sync"),
                        QDateTime::fromMSecsSinceEpoch(1700000000000, Qt::UTC), QStringLiteral("Ada"),
                        SearchKind::transcript, QStringLiteral("Transcript"), QString(), QUrl::fromLocalFile(path),
                        std::nullopt, QStringLiteral("recording"));
}

} // namespace

// One model call per long window; the shorter windows it holds share its vector, and a meaning hit on it shows
// the shorter window (the longer one is its near duplicate) with the score the longer one has.
TEST_F(SearchEmbedderTest, AMeaningHitOnASharedVectorShowsTheWindowsThatHoldIt)
{
    QTemporaryDir dir;
    const SearchSource source = recordingSource(writeRecording(dir.filePath(QStringLiteral("t.json"))));
    SearchIndex index(dir.filePath(QStringLiteral("Search/index-v1.plist")), modelFolder);
    index.prepare({source}, true, {}, {});
    ASSERT_EQ(index.published().size(), 1u);
    const std::vector<SearchPassage> passages = index.published()[0]->materialize();
    const PassageBlockRef block = PassageBlock::make(passages); // ranked from memory, as a fresh cut is
    // takes[i] is the index of the passage whose vector passage i holds; takes[i] == i marks one
    // embedded for itself.
    const std::vector<uint32_t> takes = SearchIndex::vectorSharing(passages);
    size_t own = 0;
    for (size_t i = 0; i < passages.size(); ++i) {
        ASSERT_EQ(passages[i].vector.size(), 768u);
        EXPECT_EQ(std::vector<float>(passages[i].vector.begin(), passages[i].vector.end()),
                  std::vector<float>(passages[takes[i]].vector.begin(), passages[takes[i]].vector.end()));
        own += takes[i] == i ? 1 : 0;
    }
    EXPECT_LT(own * 2, passages.size()); // fewer than half the passages were embedded

    // A long window holding a shorter one whole.
    std::optional<size_t> longer;
    std::optional<size_t> inside;
    // Stops at the first passage that borrows a vector from a window containing its whole text.
    // Sharing alone is not enough, as the near-duplicate check below needs the containment.
    for (size_t i = 0; i < passages.size() && !longer; ++i) {
        if (takes[i] != i && passages[takes[i]].text.contains(passages[i].text)) {
            longer = takes[i];
            inside = i;
        }
    }
    ASSERT_TRUE(longer && inside);
    // The query is the long window's own vector, so the best similarity is a unit vector with
    // itself, about 1. The query words do not occur in the recording, which leaves the ranking to
    // meaning.
    const std::vector<float> query(passages[*longer].vector.begin(), passages[*longer].vector.end());
    const std::vector<SearchHit> hits = SearchIndex::rank(QStringLiteral("zyzzyva quokka"), SearchIndex::candidates({block}), query);
    ASSERT_FALSE(hits.empty());
    const double top = hits[0].score;
    EXPECT_NEAR(top, 1.0, 1e-3);
    bool shown = false;
    for (const SearchHit& hit : hits) {
        EXPECT_NE(hit.passage().id, passages[*longer].id) << "the longer window is the shown one's near duplicate";
        shown = shown || hit.passage().id == passages[*inside].id;
        // Passages sharing a vector tie for the top score, so each hit within 1e-6 of it must take
        // its vector from the long window. The search by id turns a hit back into its index in
        // `takes`.
        if (hit.score >= top - 1e-6) {
            const auto at = std::find_if(passages.begin(), passages.end(),
                                         [&](const SearchPassage& p) { return p.id == hit.passage().id; });
            ASSERT_NE(at, passages.end());
            EXPECT_EQ(takes[size_t(at - passages.begin())], *longer) << hit.passage().id.toStdString();
        }
    }
    EXPECT_TRUE(shown);
}

// An index whose every passage has a vector of its own (as earlier builds embedded them) is complete: nothing is
// embedded again, and it answers by keywords and by meaning from the first query.
TEST_F(SearchEmbedderTest, AnIndexEmbeddedPassageByPassageIsKeptAndAnswers)
{
    QTemporaryDir dir;
    const SearchSource source = recordingSource(writeRecording(dir.filePath(QStringLiteral("t.json"))));
    const QString cache = dir.filePath(QStringLiteral("Search/index-v1.plist"));
    SearchEmbedder embedder(modelFolder);
    {
        SearchIndex cutter(cache, modelFolder);
        std::vector<SearchPassage> passages = cutter.extract(source, true, {});
        // Embeds each passage by itself, with the same text an index would use and the passage
        // prefix, so that no vector is shared.
        for (SearchPassage& passage : passages)
            passage.vector = embedder.text(SearchIndex::embeddingText(passage), false, {});
        std::map<QString, SearchIndex::IndexedSearchSource> stored;
        // Stored under the source's id with its current fingerprint, by which prepare can tell
        // that the source is unchanged. `passages` is moved from here and not used again.
        stored[source.id] = {source.fingerprint(), PassageBlock::make(std::move(passages)), false};
        SearchIndex::write(cache, stored);
    }
    SearchIndex index(cache, modelFolder);
    index.prepare({source}, true, {}, {});
    // Meaning was asked for and still nothing was cut: stored vectors count as complete even
    // though they are not shared the way a fresh cut would share them.
    EXPECT_EQ(index.lastCutCount(), 0);
    EXPECT_FALSE(index.search(QStringLiteral("roadmap contract"), SearchKind::all, true, {}).empty());
    const std::vector<SearchPassage> kept = index.published()[0]->materialize();
    // With a vector of its own, passage 1 should match this query better than its neighbours do,
    // so the first hit can be checked by id. In the shared case above, several passages tie.
    const std::vector<float> query(kept[1].vector.begin(), kept[1].vector.end());
    const std::vector<SearchHit> hits =
        SearchIndex::rank(QStringLiteral("zyzzyva"), SearchIndex::candidates({PassageBlock::make(kept)}), query);
    ASSERT_FALSE(hits.empty());
    EXPECT_EQ(hits[0].passage().id, kept[1].id);
}
