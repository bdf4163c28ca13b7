// The local engine on a generated random-weight model with a real vocabulary and chat template: discovery in a
// private hub cache, the digest check before loading, the download from a loopback hub, generation under a
// token limit, stop, and unload.
#include "LlamaTestModel.h"
#include "support/LogCapture.h"
#include "base/AppVariant.h"
#include "base/MivoError.h"
#include "base/TimeSource.h"
#include "platform/LoopbackHub.h"
#include "summaries/LocalLLMEngine.h"
#include "summaries/BlockingWait.h"
#include "summaries/SummaryService.h"
#include "support/SpinUntil.h"

#include <QCoroTask>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

namespace {

class LocalEngineTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_models = new QTemporaryDir;
        s_model = s_models->filePath("model.gguf");
        ASSERT_TRUE(LlamaTestModel::write(s_model)) << "no vocabulary at " << LlamaTestModel::vocabularyFile().toStdString();
        QFile f(s_model);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        s_bytes = f.readAll();
        s_sha = QString::fromLatin1(QCryptographicHash::hash(s_bytes, QCryptographicHash::Sha256).toHex());
    }
    static void TearDownTestSuite()
    {
        delete s_models;
        s_models = nullptr;
    }
    void SetUp() override
    {
        LocalLLMEngine::Places p;
        p.hubCache = m_home.filePath("hub");
        p.home = m_home.path();
        p.physicalMemory = 8LL << 30;
        LocalLLMEngine::setPlacesForTesting(p);
        m_file = {QStringLiteral("test/Qwen3.5-4B-GGUF"), QStringLiteral("main"), QStringLiteral("model.gguf"), s_sha};
        LocalLLMEngine::setDefaultFileForTesting(&m_file);
    }
    void TearDown() override
    {
        LocalLLMEngine::setDefaultFileForTesting(nullptr);
        LocalLLMEngine::setPlacesForTesting(std::nullopt);
    }
    // The model as a hub-cache snapshot of revision "main".
    QString installInHub(const QByteArray& bytes)
    {
        const QString file = LlamaTestModel::installInHub(m_home.filePath("hub"), bytes);
        EXPECT_FALSE(file.isEmpty());
        LocalLLMEngine::forgetFound();
        return file;
    }
    // A loopback hub serving the model, with nothing pinned: the hub's published digest is recorded at the
    // download. `setUp` runs before the hub starts (a cut or a stall).
    void serveFromHub(LoopbackHub& hub, const std::function<void(LoopbackHub&)>& setUp = {})
    {
        hub.repo = "test/Qwen3.5-4B-GGUF";
        hub.modelName = "model.gguf";
        hub.model = s_bytes;
        if (setUp)
            setUp(hub);
        const quint16 port = hub.start();
        qputenv("HF_ENDPOINT", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
        m_file.sha256.clear();
        qputenv("XDG_DATA_HOME", m_home.filePath("data").toLocal8Bit());
    }
    static LocalLLMEngine::Options quick()
    {
        LocalLLMEngine::Options o;
        o.threads = 2;
        o.contextTokens = 4096;
        o.seed = 7;
        return o;
    }

    static inline QTemporaryDir* s_models = nullptr;
    static inline QString s_model;
    static inline QByteArray s_bytes;
    static inline QString s_sha;
    QTemporaryDir m_home;
    LocalLLMEngine::ModelFile m_file;
};

std::exception_ptr failureOf(QCoro::Task<> task)
{
    try {
        blockingWait(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

} // namespace

TEST_F(LocalEngineTest, FindsLoadsGeneratesAndUnloads)
{
    EXPECT_FALSE(LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID));
    installInHub(s_bytes);
    const auto found = LocalLLMEngine::found();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Qwen3.5-4B-GGUF");
    EXPECT_EQ(found->billions, 4.0);
    EXPECT_EQ(found->bytes, s_bytes.size());
    EXPECT_FALSE(found->usersOwn);
    EXPECT_TRUE(LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID));

    LocalLLMEngine engine(quick());
    int reports = 0;
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [&](double) { ++reports; }));
    ASSERT_TRUE(engine.isLoaded());
    EXPECT_EQ(engine.loadedID(), QString("test/Qwen3.5-4B-GGUF"));
    // Loaded already: returns without touching the progress callback.
    reports = 0;
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [&](double) { ++reports; }));
    EXPECT_EQ(reports, 0);

    const QString reply = blockingWait(engine.complete("You summarise.", "Say hello.", 12));
    const LlamaModel::Stats stats = engine.lastStats();
    EXPECT_GT(stats.promptTokens, 10); // the chat template's markers and both messages
    EXPECT_LE(stats.generatedTokens, 12);
    EXPECT_FALSE(stats.stopped);
    Q_UNUSED(reply);

    engine.unload();
    try {
        blockingWait(engine.complete("s", "u", 4));
        FAIL() << "answered without a model";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), "Summary model isn't loaded.");
    }
}

// A model unloaded and loaded again at once (the summary model let go and asked for again) is loaded when the load
// answers, even while the unload still waits on the worker behind a running generation.
TEST_F(LocalEngineTest, ALoadRightAfterAnUnloadLeavesTheModelLoaded)
{
    installInHub(s_bytes);
    LocalLLMEngine engine(quick());
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
    ASSERT_TRUE(engine.isLoaded());
    // An unload and a load; then a load asked for before a second unload, which a later load must not join.
    for (const int rounds : {1, 2}) {
        QCoro::Task<QString> busy = engine.complete("You summarise.", "Say a great deal.", 4000); // holds the worker
        std::vector<QCoro::Task<>> loads;
        for (int i = 0; i < rounds; ++i) {
            engine.unload();
            loads.push_back(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
        }
        engine.cancelGeneration();
        EXPECT_THROW(blockingWait(std::move(busy)), Cancelled);
        for (QCoro::Task<>& load : loads)
            blockingWait(std::move(load));
        EXPECT_TRUE(engine.isLoaded()) << rounds << " round(s): a load answered before the unload behind it ran";
        EXPECT_NO_THROW(blockingWait(engine.complete("s", "u", 4))) << rounds << " round(s)";
    }
}

// A cancelled load stays cancelled when another model's load is asked for behind it: each load keeps the stop flag
// of its own time, and a new load gets a fresh one only after a cancel.
TEST_F(LocalEngineTest, ACancelledLoadStaysCancelledWhenAnotherModelIsAskedFor)
{
    const QString file = installInHub(s_bytes);
    LocalLLMEngine engine(quick());
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
    QCoro::Task<QString> busy = engine.complete("You summarise.", "Say a great deal.", 4000); // holds the worker
    engine.unload();
    QCoro::Task<> cancelled = engine.load(LocalLLMEngine::defaultModelID, [](double) {});
    engine.cancelLoading();
    QCoro::Task<> other = engine.load(file, [](double) {}); // the user's own file: another id
    engine.cancelGeneration();
    EXPECT_THROW(blockingWait(std::move(busy)), Cancelled);
    EXPECT_THROW(blockingWait(std::move(cancelled)), Cancelled) << "the later load undid the cancel";
    EXPECT_NO_THROW(blockingWait(std::move(other)));
    EXPECT_EQ(engine.loadedID(), std::optional(file));
}

// The pipeline on the generated model, its replies held to their shapes: both parts are summarised, the merge
// step writes the meeting's summary and the topic step names it. Without the grammar every reply of the random
// weights is prose and the first part already fails.
// The model's name is asked as views draw: a scan under 30 s old answers, an older one answers at once while the
// next scan runs off the caller's thread, and what that scan found answers once it is done.
TEST_F(LocalEngineTest, AnOldScanAnswersWhileTheNextRunsOffTheCallersThread)
{
    ScopedVirtualTime time;
    LocalLLMEngine::forgetFound();
    EXPECT_FALSE(LocalLLMEngine::found()) << "the first ask scans: nothing there yet";
    ASSERT_FALSE(LlamaTestModel::installInHub(m_home.filePath("hub"), s_bytes).isEmpty());
    EXPECT_FALSE(LocalLLMEngine::found()) << "a fresh scan answers";
    time.clock.advance(31'000);
    EXPECT_FALSE(LocalLLMEngine::found()) << "an old scan answers at once";
    EXPECT_TRUE(spinUntil([] { return LocalLLMEngine::found().has_value(); })) << "the next scan found the model";
    EXPECT_EQ(LocalLLMEngine::found()->name, QStringLiteral("Qwen3.5-4B-GGUF"));
}

TEST_F(LocalEngineTest, TheWholePipelineRunsOnTheGeneratedModel)
{
    installInHub(s_bytes);
    LogCapture log;
    SummaryService::Options o;
    o.physicalMemory = 8LL << 30;
    o.releaseDelayMs = 10;
    o.engine = quick();
    o.engine.replyGrammar = LlamaTestModel::replyGrammar;
    SummaryService service(o);
    std::vector<TranscriptLine> lines;
    for (int i = 0; i < 120; ++i) {
        TranscriptLine l;
        l.speaker = i % 2 ? TranscriptLine::Speaker::them : TranscriptLine::Speaker::me;
        l.start = 5.0 * i;
        l.text = QStringLiteral("We looked at the retainer pricing for the spring campaign and the numbers are close, %1.").arg(i);
        lines.push_back(l);
    }
    const SummaryContext context{QStringLiteral("Dana Reyes"), {QStringLiteral("Lee Park")}};
    ASSERT_EQ(service.chunk(lines, context).size(), 2u);
    std::vector<std::pair<int, int>> progress;
    const MeetingSummary s =
        blockingWait(service.summarize(lines, context, [&](int p, int n) { progress.emplace_back(p, n); }));
    // (3, 2) is the merge step.
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}, {3, 2}}));
    const QString messages = log.messages().join('\n');
    EXPECT_FALSE(messages.contains("a part failed")) << messages.toStdString();
    EXPECT_FALSE(messages.contains("merge failed")) << messages.toStdString();
    EXPECT_FALSE(s.overview.isEmpty());
    // Two of each part, kept by the merge; a point both parts wrote alike is kept once.
    EXPECT_GE(s.keyPoints.size(), 2);
    EXPECT_LE(s.keyPoints.size(), 4);
    for (const QString& point : s.keyPoints)
        EXPECT_FALSE(SummaryService::isFiller(point)) << point.toStdString();
    ASSERT_EQ(s.actionItems.size(), 1u);
    EXPECT_FALSE(s.actionItems.front().task.isEmpty());
    EXPECT_FALSE(s.nextStep.isEmpty());

    const std::optional<QString> topic = blockingWait(service.topic(s));
    ASSERT_TRUE(topic);
    EXPECT_FALSE(topic->isEmpty());
    EXPECT_LE(topic->split(' ').size(), 2);
}

TEST_F(LocalEngineTest, StopEndsAGenerationWithCancelled)
{
    installInHub(s_bytes);
    LocalLLMEngine engine(quick());
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
    QTimer::singleShot(30, [&] { engine.cancelGeneration(); });
    EXPECT_THROW(blockingWait(engine.complete("s", "Write forever.", 3900)), Cancelled);
    // The engine stays usable.
    EXPECT_NO_THROW(blockingWait(engine.complete("s", "u", 2)));
}

TEST_F(LocalEngineTest, TheContextFollowsTheRequestUpToTheModelsTrainingContext)
{
    installInHub(s_bytes);
    LocalLLMEngine::Options o = quick();
    o.contextTokens = 0; // the model's own limit (16,384 tokens)
    LocalLLMEngine engine(o);
    blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
    auto words = [](int n) {
        QString text;
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("the "); // one token each
        return text;
    };
    struct Step {
        int words;
        int context; // 0: too long
    };
    // Longer than the first context; short again (the context stays while it is at most twice what a request
    // needs); past the model's limit (refused without taking that memory); long once more. Contexts grow in
    // steps of 4,096 tokens.
    for (const Step step : {Step{6000, 8192}, Step{10, 8192}, Step{17000, 0}, Step{9000, 12288}, Step{10, 4096}}) {
        SCOPED_TRACE(step.words);
        try {
            blockingWait(engine.complete("You summarise.", words(step.words), 4));
            EXPECT_NE(step.context, 0);
            EXPECT_GT(engine.lastStats().promptTokens, step.words);
            EXPECT_EQ(engine.lastStats().contextTokens, step.context);
        } catch (const MivoError& e) {
            EXPECT_EQ(step.context, 0);
            EXPECT_EQ(e.message(), "The text is too long for the summary model.");
        }
    }
}

TEST_F(LocalEngineTest, ADamagedFileIsNeverLoaded)
{
    QByteArray damaged = s_bytes;
    damaged[damaged.size() - 10] = char(damaged[damaged.size() - 10] ^ 0x5a);
    installInHub(damaged);
    LocalLLMEngine engine(quick());
    const std::exception_ptr error = failureOf(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
    ASSERT_TRUE(error);
    EXPECT_EQ(friendly(error), "The summary model file is damaged or incomplete.");
    EXPECT_FALSE(engine.isLoaded());

    // Through the service: unavailable with the reason, and the Part's sentence.
    SummaryService::Options o;
    o.engine = quick();
    SummaryService service(o);
    const std::exception_ptr prepared = failureOf(service.prepare(false));
    EXPECT_EQ(friendly(prepared), "Couldn't load the summary model: The summary model file is damaged or incomplete.");
    EXPECT_EQ(service.availability(), SummaryAvailability::unavailable("The summary model file is damaged or incomplete."));
}

TEST_F(LocalEngineTest, DownloadsFromTheHubRecordsTheDigestAndLoads)
{
    LoopbackHub hub;
    serveFromHub(hub); // nothing pinned: the hub's published digest is recorded at the download

    SummaryService::Options o;
    o.engine = quick();
    SummaryService service(o);
    EXPECT_FALSE(service.localModelOnDisk());
    std::vector<SummaryAvailability> seen;
    QObject::connect(&service, &SummaryService::availabilityChanged, [&] { seen.push_back(service.availability()); });
    blockingWait(service.prepare(true));
    qunsetenv("HF_ENDPOINT");
    EXPECT_TRUE(service.engine().isLoaded());
    EXPECT_TRUE(service.localModelOnDisk());
    EXPECT_EQ(service.availability(), SummaryAvailability::ready());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), SummaryAvailability::downloading(0.0));
    EXPECT_TRUE(LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID));

    // Damaged after the download: the recorded digest refuses it at the next load.
    QFile file(*LocalLLMEngine::directory(LocalLLMEngine::defaultModelID) + "/model.gguf");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 10);
    file.write("xxxx");
    file.close();
    LocalLLMEngine again(quick());
    EXPECT_EQ(friendly(failureOf(again.load(LocalLLMEngine::defaultModelID, [](double) {}))),
              "The summary model file is damaged or incomplete.");
    qunsetenv("XDG_DATA_HOME");
}

TEST_F(LocalEngineTest, ADroppedDownloadFailsAndTheNextPreparationResumesIt)
{
    LoopbackHub hub;
    const qint64 half = s_bytes.size() / 2;
    // The connection drops halfway through the first download.
    serveFromHub(hub, [&](LoopbackHub& h) { h.cutAfter = half; });

    SummaryService::Options o;
    o.engine = quick();
    SummaryService service(o);
    const std::exception_ptr first = failureOf(service.prepare(true));
    ASSERT_TRUE(first);
    EXPECT_TRUE(friendly(first).startsWith("Couldn't load the summary model: ")) << friendly(first).toStdString();
    EXPECT_EQ(service.availability().kind, SummaryAvailability::Kind::unavailable);
    EXPECT_FALSE(service.engine().isLoaded());
    EXPECT_FALSE(LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID));

    // The next try asks only for the rest, checks the whole file and loads it.
    blockingWait(service.prepare(true));
    qunsetenv("HF_ENDPOINT");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(service.engine().isLoaded());
    EXPECT_EQ(service.availability(), SummaryAvailability::ready());
    std::lock_guard guard(hub.lock);
    ASSERT_EQ(hub.ranges.size(), 2);
    EXPECT_EQ(hub.ranges[0], "");
    EXPECT_EQ(hub.ranges[1], QStringLiteral("bytes=%1-").arg(half));
}

TEST_F(LocalEngineTest, PreparationsShareOneLoadAndReleaseWaitsItsDelay)
{
    installInHub(s_bytes);
    SummaryService::Options o;
    o.engine = quick();
    o.releaseDelayMs = 50;
    o.physicalMemory = 16LL << 30;
    SummaryService service(o);
    int done = 0;
    auto run = [&]() -> QCoro::Task<> {
        co_await service.prepare(false);
        ++done;
    };
    auto a = run();
    auto b = run();
    blockingWait(std::move(a));
    blockingWait(std::move(b));
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(service.engine().isLoaded());
    service.releaseMemorySoon();
    EXPECT_TRUE(service.releasePending());
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(service.engine().isLoaded());

    SummaryService::Options big = o;
    big.physicalMemory = (16LL << 30) + 1;
    SummaryService large(big);
    large.releaseMemorySoon();
    EXPECT_FALSE(large.releasePending());
}

TEST_F(LocalEngineTest, CancellingADownloadFromAStalledHubEndsItAtOnceAndTheNextTryResumes)
{
    LoopbackHub hub;
    const qint64 part = s_bytes.size() / 3;
    // Sends a third, then holds the connection open without a byte more.
    serveFromHub(hub, [&](LoopbackHub& h) { h.stallAfter = part; });

    SummaryService::Options o;
    o.engine = quick();
    SummaryService service(o);
    // Bytes have reached the partial file.
    const QString partial = m_home.filePath("hub/models--test--Qwen3.5-4B-GGUF/blobs/") + s_sha + ".incomplete";
    auto gotBytes = [&] { return QFileInfo(partial).size() == part; };
    QElapsedTimer clock;
    std::exception_ptr error;
    bool ended = false;
    auto run = [&]() -> QCoro::Task<> {
        try {
            co_await service.prepare(true);
        } catch (...) {
            error = std::current_exception();
        }
        ended = true;
    };
    auto task = run();
    ASSERT_TRUE(spinUntil(gotBytes, 20000));
    EXPECT_EQ(service.availability().kind, SummaryAvailability::Kind::downloading);
    clock.start();
    service.cancelPreparing();
    // The hub's idle limit is 30 s; a cancel that waited for bytes would take that long.
    ASSERT_TRUE(spinUntil([&] { return ended; }, 10000));
    EXPECT_LT(clock.elapsed(), 10000);
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), Cancelled);
    EXPECT_EQ(service.availability(), SummaryAvailability::needsDownload());
    EXPECT_FALSE(service.engine().isLoaded());

    // The next try asks for the rest of the file and loads it.
    blockingWait(service.prepare(true));
    qunsetenv("HF_ENDPOINT");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(service.engine().isLoaded());
    std::lock_guard guard(hub.lock);
    ASSERT_EQ(hub.ranges.size(), 2);
    EXPECT_EQ(hub.ranges[0], "");
    EXPECT_EQ(hub.ranges[1], QStringLiteral("bytes=%1-").arg(part));
}

TEST_F(LocalEngineTest, AFullDiskFailsTheDownloadWithItsReasonAndKeepsWhatWasWritten)
{
    LoopbackHub hub;
    serveFromHub(hub);

    SummaryService::Options o;
    o.engine = quick();
    SummaryService service(o);
    // No file of this process may grow past half the model: a write beyond that fails as on a full disk.
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    small.rlim_cur = rlim_t(s_bytes.size() / 2);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::exception_ptr error = failureOf(service.prepare(true));
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    ASSERT_TRUE(error);
    EXPECT_EQ(friendly(error), "Couldn't load the summary model: Couldn't write the model file: the disk may be full.");
    EXPECT_EQ(service.availability(),
              SummaryAvailability::unavailable("Couldn't write the model file: the disk may be full."));
    EXPECT_FALSE(LocalLLMEngine::isDownloaded(LocalLLMEngine::defaultModelID));

    // With room again the download goes on from the bytes that reached the disk.
    blockingWait(service.prepare(true));
    qunsetenv("HF_ENDPOINT");
    qunsetenv("XDG_DATA_HOME");
    EXPECT_TRUE(service.engine().isLoaded());
    std::lock_guard guard(hub.lock);
    ASSERT_EQ(hub.ranges.size(), 2);
    EXPECT_EQ(hub.ranges[1], QStringLiteral("bytes=%1-").arg(s_bytes.size() / 2));
}

TEST_F(LocalEngineTest, ADamagedPinsFileFallsBackToTheHubDigestAndIsWrittenAgain)
{
    LoopbackHub hub;
    serveFromHub(hub);
    const QString pins = m_home.filePath("data/") + AppVariant::name() + "/Models/summary-pins.json";
    QDir().mkpath(QFileInfo(pins).absolutePath());
    const QList<QByteArray> damaged{"{\"test/Qwen3.5-4B-GGUF/model.gguf\": {\"sha", "[1, 2, 3]",
                                    "{\"test/Qwen3.5-4B-GGUF/model.gguf\": {\"sha256\": 42}}", QByteArray(64, '\0')};
    auto writePins = [&](const QByteArray& bytes) {
        QFile f(pins);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };

    // Damaged before the first download: the download goes ahead and records the digest in a sound file.
    writePins(damaged[0]);
    {
        LocalLLMEngine engine(quick());
        blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}));
        EXPECT_TRUE(engine.isLoaded());
    }
    QFile written(pins);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QJsonObject entry = QJsonDocument::fromJson(written.readAll()).object().value("test/Qwen3.5-4B-GGUF/model.gguf").toObject();
    EXPECT_EQ(entry.value("sha256").toString(), s_sha);
    EXPECT_EQ(entry.value("commit").toString(), kCommit);

    // Damaged after it: every form still loads the sound file against the digest its blob is named by...
    for (const QByteArray& bytes : damaged) {
        writePins(bytes);
        LocalLLMEngine engine(quick());
        EXPECT_NO_THROW(blockingWait(engine.load(LocalLLMEngine::defaultModelID, [](double) {}))) << bytes.toStdString();
    }
    // ...and refuses a damaged model file.
    QFile model(*LocalLLMEngine::directory(LocalLLMEngine::defaultModelID) + "/model.gguf");
    ASSERT_TRUE(model.open(QIODevice::ReadWrite));
    model.seek(model.size() - 10);
    model.write("xxxx");
    model.close();
    LocalLLMEngine engine(quick());
    EXPECT_EQ(friendly(failureOf(engine.load(LocalLLMEngine::defaultModelID, [](double) {}))),
              "The summary model file is damaged or incomplete.");
    qunsetenv("HF_ENDPOINT");
    qunsetenv("XDG_DATA_HOME");
}
