// The speech engine on whisper.cpp with a generated random-weight model: the whole path runs for real (load,
// language detection, decoding, segments, token times, probabilities); the words are noise.
#include "WhisperTestModel.h"

#include "capture/MovieFixtures.h"
#include "doubles/EchoWhisper.h"

#include "base/MivoError.h"
#include "diagnostics/DevTools.h"
#include "platform/LoopbackHub.h"
#include "platform/ModelHub.h"
#include "diagnostics/RecordingAudio.h"
#include "platform/UserDefaults.h"
#include "speech/WhisperCppRunner.h"
#include "speech/WhisperModels.h"
#include "speech/WhisperPool.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

QString sha256Of(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    return QString::fromLatin1(h.result().toHex());
}

class GeneratedModel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir;
        s_model = s_dir->filePath("ggml-micro.bin");
        s_ok = WhisperTestModel::write(s_model, WhisperTestModel::micro());
        if (s_ok && !WhisperTestModel::jfkWav().isEmpty())
            s_jfk = RecordingAudio::read(WhisperTestModel::jfkWav()).at(0).samples;
    }
    static void TearDownTestSuite()
    {
        delete s_dir;
        s_dir = nullptr;
    }
    void SetUp() override
    {
        if (!s_ok)
            GTEST_SKIP() << "the runtime sources (GPT-2 vocabulary) are not unpacked";
        UserDefaults::setStandard(&defaults);
        repo = WhisperModels::Repository{"test/whisper", "main",
                                         {{WhisperPool::defaultVariant, "ggml-micro.bin", {}, sha256Of(s_model), "f16"}}};
        WhisperModels::setRepositoryForTesting(&repo);
        // Installed as the hub cache lays it out.
        snapshot = QDir::homePath() + "/.cache/huggingface/hub/models--test--whisper/snapshots/" + QString(40, 'a');
        QDir().mkpath(snapshot);
        QFile::remove(snapshot + "/ggml-micro.bin");
        ASSERT_TRUE(QFile::copy(s_model, snapshot + "/ggml-micro.bin"));
    }
    void TearDown() override
    {
        WhisperModels::setRepositoryForTesting(nullptr);
        UserDefaults::setStandard(nullptr);
        QDir(QDir::homePath() + "/.cache/huggingface").removeRecursively();
    }
    static WhisperPool::Options quick()
    {
        WhisperPool::Options o;
        o.temperatureIncrement = 0; // random weights would fall back through every temperature
        o.sampleLength = 24;
        o.threads = 2;
        o.systemLog = [](const QString&) {};
        return o;
    }

    static inline QTemporaryDir* s_dir = nullptr;
    static inline QString s_model;
    static inline bool s_ok = false;
    static inline std::vector<float> s_jfk;
    MemoryUserDefaults defaults;
    WhisperModels::Repository repo;
    QString snapshot;
};

} // namespace

TEST_F(GeneratedModel, RunnerDecodesSegmentsWithTokenTimes)
{
    ASSERT_FALSE(s_jfk.empty());
    EXPECT_NEAR(double(s_jfk.size()) / 16000.0, 11.0, 0.1);
    WhisperCppRunner runner(s_model);
    EXPECT_TRUE(runner.isMultilingual());
    EXPECT_EQ(runner.firstSpecialToken(), 50257);
    const std::vector<int> ids = runner.encode(" roadmap, OKR.");
    EXPECT_FALSE(ids.empty());
    for (int id : ids)
        EXPECT_LT(id, 50257);

    const LanguageGuess guess = runner.detectLanguage(s_jfk, 2);
    EXPECT_FALSE(guess.code.isEmpty());
    ASSERT_TRUE(guess.logProbs.count(guess.code));
    EXPECT_LE(guess.logProbs.at(guess.code), 0.0f);

    DecodingOptions o;
    o.temperatureIncrement = 0;
    o.sampleLength = 24;
    o.wordTimestamps = true;
    o.threads = 2;
    o.promptTokens = ids;
    const auto results = runner.transcribe(s_jfk, o);
    ASSERT_EQ(results.size(), 1u);
    for (const RunnerSegment& s : results[0].segments) {
        EXPECT_GE(s.noSpeechProb, 0.0f);
        EXPECT_LE(s.noSpeechProb, 1.0f);
        EXPECT_LE(s.avgLogprob, 0.0f);
        ASSERT_TRUE(s.words);
        for (const RunnerWordTiming& w : *s.words) {
            EXPECT_GE(w.start, 0.0f);
            EXPECT_LE(w.end, 30.0f);
        }
    }
}

TEST_F(GeneratedModel, PoolFindsChecksLoadsAndTranscribes)
{
    WhisperPool pool(quick());
    pool.load(WhisperPool::defaultVariant, {});
    EXPECT_EQ(pool.loadedModel(), WhisperPool::defaultVariant);
    EXPECT_EQ(defaults.value("whisper.prepared." + WhisperPool::defaultVariant), QVariant(true));
    const auto [code, confidence] = pool.detectLanguage(s_jfk);
    EXPECT_FALSE(code.isEmpty());
    EXPECT_GT(confidence, 0.0);
    EXPECT_LE(confidence, 1.0);
    // Noise text is usually rejected; either way the call completes and a result keeps the word rules.
    const auto heard = pool.transcribe(std::vector<float>(s_jfk.begin(), s_jfk.begin() + 16000 * 3), "en", true);
    if (heard) {
        EXPECT_GE(heard->text.size(), 2);
        for (const TranscriptWord& w : heard->words)
            EXPECT_LE(w.s, w.e);
    }
}

TEST_F(GeneratedModel, DamagedFileIsNeverLoaded)
{
    QFile file(snapshot + "/ggml-micro.bin");
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(file.size() - 10);
    file.write("0123456789");
    file.close();
    WhisperPool pool(quick());
    try {
        pool.load(WhisperPool::defaultVariant, {});
        FAIL() << "a damaged model loaded";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The speech model file is damaged or incomplete."));
    }
    EXPECT_FALSE(pool.isLoaded());
}

// A model nothing pins is refused too.
// A copy nothing can check is not an installed model: it is never loaded, and loading goes to the download (here a
// hub that does not answer) instead.
TEST_F(GeneratedModel, UnpinnedFileIsRefused)
{
    repo.entries[0].sha256.clear();
    EXPECT_FALSE(WhisperPool::installed());
    qputenv("HF_ENDPOINT", "http://127.0.0.1:9");
    WhisperPool pool(quick());
    EXPECT_ANY_THROW(pool.load(WhisperPool::defaultVariant, {}));
    EXPECT_FALSE(pool.isLoaded());
    qunsetenv("HF_ENDPOINT");
}

// Many callers at once on one model: decodes are queued, never run on the context together.
TEST_F(GeneratedModel, ConcurrentCallersAreSerialised)
{
    WhisperPool pool(quick());
    pool.load(WhisperPool::defaultVariant, {});
    const std::vector<float> piece(s_jfk.begin(), s_jfk.begin() + 16000);
    std::vector<std::thread> threads;
    std::atomic<int> done{0};
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&, i] {
            try {
                if (i % 2)
                    (void)pool.detectLanguage(piece);
                else
                    (void)pool.transcribe(piece, "en", true);
            } catch (const MivoError& e) {
                // A call that starts after the unload finds nothing loaded; nothing else may fail.
                EXPECT_EQ(e.message(), QStringLiteral("Whisper model isn't loaded."));
            }
            ++done;
        });
    }
    std::this_thread::yield();
    pool.unload(); // a transcription in progress keeps its runner
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(done.load(), 4);
}

// With a real model on disk (MIVO_WHISPER_MODEL=<ggml file>), the words of the sample must come out.
TEST(RealModel, TranscribesTheSample)
{
    const QString path = qEnvironmentVariable("MIVO_WHISPER_MODEL");
    if (path.isEmpty() || WhisperTestModel::jfkWav().isEmpty())
        GTEST_SKIP() << "set MIVO_WHISPER_MODEL to a real ggml Whisper model";
    // Checked like any model before it is loaded: a damaged file is refused here, not by the runtime's abort.
    try {
        (void)WhisperModels::checkedFile(path);
    } catch (const MivoError& error) {
        FAIL() << "MIVO_WHISPER_MODEL: " << error.message().toStdString();
    }
    WhisperCppRunner runner(path);
    const auto jfk = RecordingAudio::read(WhisperTestModel::jfkWav()).at(0).samples;
    DecodingOptions o;
    o.wordTimestamps = true;
    const auto results = runner.transcribe(jfk, o);
    ASSERT_FALSE(results.empty());
    EXPECT_TRUE(results[0].text.contains("fellow Americans", Qt::CaseInsensitive)) << results[0].text.toStdString();
    EXPECT_EQ(runner.detectLanguage(jfk, 4).code, QStringLiteral("en"));
}

// The transcribe tool end to end on the sample: the model check passes, the model loads, the language is voted
// and every line is printed in the tool's form.
TEST_F(GeneratedModel, TranscribeToolPrintsItsLines)
{
    if (WhisperTestModel::jfkWav().isEmpty())
        GTEST_SKIP() << "no sample audio";
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(DevTools::transcribe(WhisperTestModel::jfkWav(), std::nullopt, out, quick()), 0);
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty()) << text.toStdString();
    // Noise from random weights is rejected, and rejected chunks cast no language vote: "none" is a fair answer.
    EXPECT_TRUE(QRegularExpression("^language: ([A-Z][a-z]+ \\([a-z]+\\)|none) · \\d+ lines · took \\d+ s$").match(lines[0]).hasMatch())
        << lines[0].toStdString();
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(QRegularExpression("^\\d+:\\d\\d You: .+").match(lines[i]).hasMatch()) << lines[i].toStdString();

    text.clear();
    EXPECT_EQ(DevTools::transcribe("/no/such/recording.mov", std::nullopt, out, quick()), 1) << "a failed step ends with status 1";
    EXPECT_TRUE(text.startsWith("failed: Couldn't read the recording's sound: ")) << text.toStdString();
}

// The transcribe tool on a stored take reads it through the re-transcription: call side first, the microphone's
// repeat of the call dropped, the chosen language printed with its name.
TEST_F(GeneratedModel, TranscribeToolReadsAStoredTake)
{
    QTemporaryDir dir;
    const QString take = dir.filePath("take.mov");
    moviefixtures::TakePlan plan;
    plan.seconds = 3.0;
    ASSERT_TRUE(moviefixtures::writeTake(take, plan).finished);
    auto runtime = std::make_shared<EchoWhisperRuntime>();
    WhisperPool::Options engine = quick();
    engine.runtime = runtime;
    QString text;
    QTextStream out(&text);
    EXPECT_EQ(DevTools::transcribe(take, QStringLiteral("de"), out, engine), 0);
    EXPECT_EQ(text, "language: German (de) · 1 lines · took 0 s\n0:00 Them: spoken words in de\n");
    EXPECT_EQ(runtime->runner->detections.load(), 0);
}

// The first load with nothing installed downloads the model from the hub (here on 127.0.0.1) into the hub cache,
// checks it against the hub's SHA-256 and loads it; the next pool finds it installed and downloads nothing.
TEST(HubDownload, FirstLoadDownloadsChecksAndLoads)
{
    QTemporaryDir dir;
    const QString model = dir.filePath("ggml-micro.bin");
    if (!WhisperTestModel::write(model, WhisperTestModel::micro()))
        GTEST_SKIP() << "the runtime sources (GPT-2 vocabulary) are not unpacked";
    LoopbackHub server;
    server.repo = "test/speech";
    server.modelName = "ggml-micro.bin";
    QFile file(model);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server.model = file.readAll();
    const quint16 port = server.start();
    qputenv("HF_ENDPOINT", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1());
    MemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    const WhisperModels::Repository repo{"test/speech", "main", {{WhisperPool::defaultVariant, "ggml-micro.bin", {}, {}, "f16"}}};
    WhisperModels::setRepositoryForTesting(&repo);

    WhisperPool::Options o;
    o.systemLog = [](const QString&) {};
    std::vector<double> progress;
    {
        WhisperPool pool(o);
        pool.load(WhisperPool::defaultVariant, [&](double f) { progress.push_back(f); });
        EXPECT_TRUE(pool.isLoaded());
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    const auto copy = WhisperPool::installed();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->folder.endsWith("models--test--speech/snapshots/" + kCommit)) << copy->folder.toStdString();
    EXPECT_EQ(ModelHub().cachedCommit("test/speech", "main"), kCommit);
    progress.clear();
    {
        WhisperPool pool(o);
        pool.load(WhisperPool::defaultVariant, [&](double f) { progress.push_back(f); });
        EXPECT_TRUE(pool.isLoaded());
    }
    EXPECT_TRUE(progress.empty());

    qunsetenv("HF_ENDPOINT");
    WhisperModels::setRepositoryForTesting(nullptr);
    UserDefaults::setStandard(nullptr);
    QDir(QDir::homePath() + "/.cache/huggingface").removeRecursively();
}

namespace {

// Bytes that stand for a model file: downloads are judged by size and digest before anything reads them.
QByteArray someBytes(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 x = seed;
    for (char& c : bytes) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return bytes;
}

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A loopback hub serving `bytes` as `file` of `repo` at `commit`, with a private hub cache, for one test.
struct ServedModel {
    LoopbackHub server;
    QTemporaryDir cache;
    ServedModel(const QByteArray& repo, const QByteArray& commit, const QString& file, const QByteArray& bytes)
    {
        server.repo = repo;
        server.commit = commit;
        server.modelName = file;
        server.model = bytes;
        const quint16 port = server.start();
        qputenv("HF_ENDPOINT", QStringLiteral("http://127.0.0.1:%1").arg(port).toLatin1());
        qputenv("HF_HUB_CACHE", cache.path().toLocal8Bit());
    }
    ~ServedModel()
    {
        qunsetenv("HF_ENDPOINT");
        qunsetenv("HF_HUB_CACHE");
    }
    [[nodiscard]] int downloads()
    {
        std::lock_guard guard(server.lock);
        return int(server.ranges.size());
    }
    [[nodiscard]] QStringList cachedFiles() const
    {
        QStringList files;
        QDirIterator it(cache.path(), QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(cache.path().size() + 1);
        return files;
    }
};

} // namespace

// The catalogue pins what it downloads: bytes the hub serves (and lists with their own digest) that are not the
// pinned file are refused, and nothing of them counts as an installed model. A test's entry with a SHA-256 is
// pinned the same way as the built-in ones.
TEST(HubDownload, BytesThatAreNotThePinnedFileAreRefusedAndNotInstalled)
{
    const QByteArray served = someBytes(200 * 1024, 3);
    const QByteArray pinned = someBytes(200 * 1024, 4);
    ServedModel hub("test/speech", kCommit.toLatin1(), "ggml-micro.bin", served);
    const WhisperModels::Repository repo{
        "test/speech", "main", {{WhisperPool::defaultVariant, "ggml-micro.bin", {}, sha256Hex(pinned), "f16", pinned.size()}}};
    WhisperModels::setRepositoryForTesting(&repo);
    try {
        WhisperPool::download({});
        ADD_FAILURE() << "bytes that are not the pinned file were accepted";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The model hub's copy of ggml-micro.bin isn't the file this version of Mivo expects."));
    }
    EXPECT_FALSE(WhisperPool::installed());
    EXPECT_TRUE(hub.cachedFiles().filter(QRegularExpression("^models--test--speech/(blobs/[0-9a-f]+|snapshots/.*)$")).isEmpty())
        << hub.cachedFiles().join(' ').toStdString();
    WhisperModels::setRepositoryForTesting(nullptr);
}

// The product's own catalogue downloads from its pinned commit and checks the pinned size and SHA-256: a hub that
// serves another file under the default variant's name is refused, and a variant it does not pin is never
// downloaded at all.
TEST(HubDownload, TheBuiltInCatalogueTrustsOnlyItsPins)
{
    ASSERT_EQ(WhisperModels::repository().id, QStringLiteral("ggerganov/whisper.cpp"));
    const auto entry = WhisperModels::entry(WhisperPool::defaultVariant);
    ASSERT_TRUE(entry);
    ServedModel hub("ggerganov/whisper.cpp", WhisperModels::repository().revision.toLatin1(), entry->file,
                    someBytes(64 * 1024, 5));
    EXPECT_THROW(WhisperPool::download({}), MivoError);
    EXPECT_EQ(hub.downloads(), 0) << "the listing already names other content";
    EXPECT_FALSE(WhisperPool::installed());

    try {
        (void)WhisperCppRuntime::download(QStringLiteral("openai_whisper-large-v3"), {}, {});
        ADD_FAILURE() << "a variant without a pinned digest was downloaded";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The speech model ggml-large-v3.bin can't be downloaded: no checksum is pinned for it."));
    }
    EXPECT_EQ(hub.downloads(), 0);
    EXPECT_TRUE(hub.cachedFiles().filter(QRegularExpression("/(blobs|snapshots)/")).isEmpty()) << hub.cachedFiles().join(' ').toStdString();
}
