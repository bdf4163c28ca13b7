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

#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One generated model for the whole file. Writing it takes most of these tests' time, so a test run writes it
// once (the CTest fixture SearchEmbedderModel.Write) and names its folder in MIVO_EMBEDDING_TEST_MODEL; the
// tests only read it. Run by hand, the process writes its own.
class SearchEmbedderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const QString given = qEnvironmentVariable("MIVO_EMBEDDING_TEST_MODEL");
        if (!given.isEmpty()) {
            modelFolder = given;
            shared = true;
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
        delete folder;
        folder = nullptr;
    }
    static QString modelFile(const QString& name) { return modelFolder + QLatin1Char('/') + name; }
    void SetUp() override
    {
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
        SearchModelStore::setOverridesForTesting(overrides);
    }
    void TearDown() override
    {
        SearchModelStore::setOverridesForTesting(std::nullopt);
        SearchEmbedder::setThreadsForTesting(std::nullopt);
    }

    static inline QTemporaryDir* folder = nullptr;
    static inline QString modelFolder;
    static inline bool shared = false;
    static inline bool ready = false;
};

double length(const std::vector<float>& v)
{
    double sum = 0;
    for (float x : v)
        sum += double(x) * x;
    return std::sqrt(sum);
}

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
    EXPECT_EQ(embedder.text(QStringLiteral("travel budget"), true, {}), query); // deterministic

    const auto ids = embedder.ids(QStringLiteral("travel budget"), true, {});
    EXPECT_EQ(ids.front(), 2);
    EXPECT_EQ(ids.back(), 1);
    // A long text is cut to 512 ids and still embeds.
    QString longText;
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
    try {
        missing.text(QStringLiteral("x"), true, {});
        ADD_FAILURE();
    } catch (const MivoError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Download the search model first."));
    }
    auto stop = std::make_shared<std::atomic<bool>>(true);
    SearchEmbedder stopped(modelFolder);
    EXPECT_THROW(stopped.text(QStringLiteral("x"), true, stop), LlamaModel::Cancelled);
    EXPECT_FALSE(stopped.isLoaded());
    EXPECT_THROW(SearchEmbedder::normalised(std::vector<float>(768, 0.0f).data(), 768), MivoError);
    std::vector<float> nan(768, 1.0f);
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
        SearchIndex index(cache, modelFolder);
        index.prepare(LibrarySources::searchSources(store, std::nullopt), false, {}, {});
    }
    MeetingSearch::Options searchOptions;
    searchOptions.cache = cache;
    searchOptions.modelDirectory = modelFolder;
    MeetingSearch search(searchOptions);
    EXPECT_TRUE(search.installed());
    search.refresh(&store, std::nullopt, false, false);
    ASSERT_TRUE(spinUntil([&] { return !search.busy(); }, 60000));
    EXPECT_EQ(search.status(), QStringLiteral("On-device search ready"));
    EXPECT_TRUE(search.semantic());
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
    EXPECT_GT(passages, 0u);
    search.setQuery(QStringLiteral("lisbon"));
    search.find();
    ASSERT_TRUE(spinUntil([&] { return !search.searching(); }, 30000));
    ASSERT_FALSE(search.hits().empty());
    EXPECT_EQ(search.hits()[0].passage().source.id, QStringLiteral("m1:notes"));
    // Pausing frees the model.
    search.pause(true);
    ASSERT_TRUE(spinUntil([&] { return !search.index().embedder().isLoaded(); }, 30000));
}
