/*
 * Checks the rules WhisperPool applies around a speech runner, without a real model. The fixture
 * gives the pool a scripted runtime; loading asks it for a folder and a runner, and that runner
 * replays queued answers while recording the options of each decode. Settings, system lines and
 * the log file are redirected so a test can read back what the pool did. Further tests call the
 * static rejection and installation rules directly, and the last one uses a runner with a slow
 * destructor to see on which thread a model is freed.
 */
#include "base/Log.h"
#include "base/MivoError.h"
#include "platform/UserDefaults.h"
#include "speech/WhisperModels.h"
#include "speech/WhisperPool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

// A runner that answers from a script, so the pool's own rules can be checked without a model.
class ScriptedRunner : public WhisperRunner {
public:
    bool tokenizer = true;
    // Consumed from the front, one per transcribe call, so a test queues them in the order it
    // expects the passes to run.
    std::deque<std::function<std::vector<RunnerResult>(const DecodingOptions&)>> answers;
    std::vector<DecodingOptions> calls;
    // The probability is stored as a natural logarithm, so the pool has to apply exp to get 0.8
    // back.
    LanguageGuess guess{QStringLiteral("de"), {{QStringLiteral("de"), std::log(0.8f)}}};

    [[nodiscard]] bool hasTokenizer() const override { return tokenizer; }
    [[nodiscard]] std::vector<int> encode(const QString& text) override
    {
        std::vector<int> ids;
        for (QChar c : text)
            ids.push_back(c.unicode()); // one id per character; 1000 and above are "special"
        // An end marker above firstSpecialToken(), as a real tokenizer may append; the prompt
        // tests show that the pool strips it.
        ids.push_back(50257);
        return ids;
    }
    [[nodiscard]] int firstSpecialToken() const override { return 1000; }
    [[nodiscard]] LanguageGuess detectLanguage(const std::vector<float>&, int) override { return guess; }
    [[nodiscard]] std::vector<RunnerResult> transcribe(const std::vector<float>&, const DecodingOptions& o) override
    {
        // Recorded before the answer runs, so a pass that throws is still listed.
        calls.push_back(o);
        if (answers.empty())
            return {};
        // Copied out and popped before it is called: an answer that throws is used up too, and the
        // next pass gets the next one.
        auto answer = answers.front();
        answers.pop_front();
        return answer(o);
    }
};

// Builds a result of one segment whose text equals the whole text. The default scores are good
// enough to pass the rejection rules, so a plain call is judged by its text alone.
RunnerResult said(const QString& text, float logprob = -0.2f, float nospeech = 0.1f,
                  std::optional<std::vector<RunnerWordTiming>> words = std::nullopt)
{
    RunnerSegment s;
    s.text = text;
    s.avgLogprob = logprob;
    s.noSpeechProb = nospeech;
    s.words = std::move(words);
    return RunnerResult{text, {s}};
}

// Hands out the same runner on each create and keeps a reference to it, so tests can script it
// before or after a load and it outlives an unload.
class ScriptedRuntime : public WhisperRuntime {
public:
    std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>();
    int downloads = 0;
    QStringList created;
    QString download(const QString& variant, const std::function<void(double)>& progress) override
    {
        ++downloads;
        // An empty std::function reaching this call would throw std::bad_function_call, so the
        // pool must pass something callable even if its own caller gave no progress function.
        progress(0.5);
        progress(1.0);
        return QStringLiteral("/nowhere/") + variant;
    }
    std::shared_ptr<WhisperRunner> create(const QString& variant, const QString&) override
    {
        created << variant;
        return runner;
    }
};

class WhisperPoolFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the pool is built, so the pool's reads and writes of settings go to the
        // in-memory store.
        UserDefaults::setStandard(&defaults);
        WhisperPool::Options o;
        o.runtime = runtime;
        o.systemLog = [this](const QString& line) { systemLines << line; };
        pool = std::make_unique<WhisperPool>(o);
        // The process id keeps test processes running side by side out of each other's log.
        logFile = QDir::tempPath() + QStringLiteral("/whisper-pool-test-%1.log").arg(QCoreApplication::applicationPid());
        QFile::remove(logFile);
        Log::setFilePathForTesting(logFile);
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }
    QString logText()
    {
        // Lines still waiting to be written would be missing from the file without this.
        Log::flush();
        QFile f(logFile);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }

    // Members are destroyed in reverse order, so the pool goes before the settings, the runtime
    // and systemLines, which its log callback writes to through this.
    MemoryUserDefaults defaults;
    std::shared_ptr<ScriptedRuntime> runtime = std::make_shared<ScriptedRuntime>();
    QStringList systemLines;
    std::unique_ptr<WhisperPool> pool;
    QString logFile;
    // One second of sound at 16 kHz; the log test relies on this length when it expects "dropped
    // 1.0s".
    std::vector<float> chunk = std::vector<float>(16000, 0.1f);
};

} // namespace

TEST_F(WhisperPoolFixture, NothingLoadedThrows)
{
    EXPECT_FALSE(pool->isLoaded());
    try {
        (void)pool->transcribe(chunk, "en", false);
        FAIL();
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Whisper model isn't loaded."));
    }
    EXPECT_THROW((void)pool->detectLanguage(chunk), MivoError);
}

TEST_F(WhisperPoolFixture, LoadDownloadsMarksAndSkipsASecondLoad)
{
    std::vector<double> progress;
    pool->load(WhisperPool::defaultVariant, [&](double f) { progress.push_back(f); });
    EXPECT_EQ(progress, (std::vector<double>{0.5, 1.0}));
    EXPECT_EQ(pool->loadedModel(), WhisperPool::defaultVariant);
    EXPECT_EQ(defaults.value("whisper.prepared." + WhisperPool::defaultVariant), QVariant(true));
    EXPECT_EQ(systemLines, QStringList{"Mivo: Whisper model " + WhisperPool::defaultVariant + " loaded"});

    progress.clear();
    // The mark is removed so that a second load which wrote it again would show up below.
    defaults.remove("whisper.prepared." + WhisperPool::defaultVariant);
    pool->load(WhisperPool::defaultVariant, [&](double f) { progress.push_back(f); });
    EXPECT_TRUE(progress.empty());
    EXPECT_EQ(runtime->downloads, 1);
    EXPECT_EQ(systemLines.size(), 1);
    EXPECT_FALSE(defaults.contains("whisper.prepared." + WhisperPool::defaultVariant));

    // Loading another variant replaces the current one. The prepared mark is not set for the base
    // variant.
    pool->load(WhisperPool::baseVariant, {});
    EXPECT_EQ(pool->loadedModel(), WhisperPool::baseVariant);
    EXPECT_FALSE(defaults.contains("whisper.prepared." + WhisperPool::baseVariant));
    pool->unload();
    EXPECT_FALSE(pool->isLoaded());
}

TEST_F(WhisperPoolFixture, VocabularyPrompt)
{
    // The runner turns the terms into ids, so one has to be loaded before a prompt can be built.
    pool->load(WhisperPool::baseVariant, {});
    pool->setVocabulary({" roadmap ", "OKR", "ok", "roadmap"});
    EXPECT_FALSE(pool->promptTokens()) << "no prompt while whisper.prompt is absent";

    defaults.setValue("whisper.prompt", true);
    systemLines.clear();
    // Terms are trimmed, repeats dropped, and "ok" is left out for having fewer than three
    // characters. The two that remain become " roadmap, OKR.", which is 14 characters and so 14
    // ids here; the end marker is not counted.
    pool->setVocabulary({" roadmap ", "OKR", "ok", "roadmap"});
    ASSERT_TRUE(pool->promptTokens());
    QString decoded;
    const std::vector<int> ids = *pool->promptTokens();
    for (int id : ids)
        decoded += QChar(id);
    EXPECT_EQ(decoded, QStringLiteral(" roadmap, OKR."));
    EXPECT_EQ(systemLines, QStringList{"Mivo: Whisper vocabulary set — 2 term(s), 14 tokens"});

    systemLines.clear();
    // No term is long enough, so the earlier prompt is cleared and nothing is logged.
    pool->setVocabulary({"ab", "c", "  "});
    EXPECT_FALSE(pool->promptTokens());
    EXPECT_TRUE(systemLines.isEmpty());

    // Sixty terms of six characters with separators, a leading space and the full stop make 480
    // ids, of which the last 160 stay. The logged count still covers all 61 terms.
    QStringList many;
    for (int i = 0; i < 61; ++i)
        many << QStringLiteral("term%1").arg(i, 2, 10, QLatin1Char('0'));
    pool->setVocabulary(many);
    ASSERT_TRUE(pool->promptTokens());
    EXPECT_EQ(pool->promptTokens()->size(), 160u) << "the last 160 ids are kept";
    EXPECT_TRUE(systemLines.last().contains("61 term(s), 160 tokens"));
    QString tail;
    const std::vector<int> tailIds = *pool->promptTokens();
    for (int id : tailIds)
        tail += QChar(id);
    EXPECT_TRUE(tail.endsWith("term59.")) << "only the first 60 terms are in the text";

    // Without a tokenizer the prompt left by the previous call has to go as well, not linger.
    runtime->runner->tokenizer = false;
    pool->setVocabulary({"roadmap"});
    EXPECT_FALSE(pool->promptTokens());
}

TEST_F(WhisperPoolFixture, DecodesWithThePartsOptionsAndKeepsGoodWords)
{
    pool->load(WhisperPool::baseVariant, {});
    // Of the four words, the blank one is dropped and so is " back", which ends before it starts.
    // " there." has zero length but a valid order, so it stays. Text and words lose their leading
    // space.
    runtime->runner->answers.push_back([](const DecodingOptions&) {
        return std::vector<RunnerResult>{
            said(" Hello there.", -0.2f, 0.1f,
                 std::vector<RunnerWordTiming>{{" Hello", 0.0f, 0.4f}, {"  ", 0.4f, 0.5f}, {" there.", 0.6f, 0.6f},
                                               {" back", 0.9f, 0.8f}})};
    });
    const auto heard = pool->transcribe(chunk, "fr", true);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->text, QStringLiteral("Hello there."));
    ASSERT_EQ(heard->words.size(), 2u);
    // 0.4f widened to double differs from the literal 0.4, so the expected end takes the same
    // route through float.
    EXPECT_EQ(heard->words[0], (TranscriptWord{"Hello", 0.0, double(0.4f)}));
    EXPECT_EQ(heard->words[1].w, QStringLiteral("there."));
    const DecodingOptions& o = runtime->runner->calls.at(0);
    EXPECT_EQ(o.language, QStringLiteral("fr"));
    EXPECT_TRUE(o.wordTimestamps);
    EXPECT_EQ(o.sampleLength, 224);
    EXPECT_FLOAT_EQ(o.temperatureIncrement, 0.2f);
    EXPECT_FLOAT_EQ(o.noSpeechThreshold, 0.6f);
    EXPECT_FALSE(o.promptTokens);
}

TEST_F(WhisperPoolFixture, RejectedFirstPassWithPromptIsRecovered)
{
    defaults.setValue("whisper.prompt", true);
    pool->load(WhisperPool::baseVariant, {});
    pool->setVocabulary({"roadmap"});
    // The first answer is a stock phrase and is rejected. Because that pass carried a prompt, the
    // pool decodes the same chunk again without one and takes the second answer.
    runtime->runner->answers.push_back([](const DecodingOptions&) { return std::vector<RunnerResult>{said("Thank you.")}; });
    runtime->runner->answers.push_back([](const DecodingOptions&) { return std::vector<RunnerResult>{said("The roadmap is late.")}; });
    const auto heard = pool->transcribe(chunk, "en", false);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->text, QStringLiteral("The roadmap is late."));
    ASSERT_EQ(runtime->runner->calls.size(), 2u);
    EXPECT_TRUE(runtime->runner->calls[0].promptTokens);
    EXPECT_FALSE(runtime->runner->calls[1].promptTokens);
    const QString log = logText();
    EXPECT_TRUE(log.contains("whisper: dropped 1.0s (stock phrase, prompt on) [nospeech=0.10 logprob=-0.20 cr=0.00 t=0.0] raw=\"Thank you.\""))
        << log.toStdString();
    EXPECT_EQ(log.count("whisper: recovered a chunk by dropping the vocabulary prompt"), 1);
}

TEST_F(WhisperPoolFixture, ErrorsPassOnWithoutAPrompt)
{
    pool->load(WhisperPool::baseVariant, {});
    // A single answer is queued: a second pass would get an empty result rather than this error,
    // so the throw shows that the pool did not try again.
    runtime->runner->answers.push_back([](const DecodingOptions&) -> std::vector<RunnerResult> {
        throw MivoError("runner broke");
    });
    EXPECT_THROW((void)pool->transcribe(chunk, "en", false), MivoError);
    // With a prompt the first error is dropped and the second pass decides.
    defaults.setValue("whisper.prompt", true);
    // The setting was switched on after the load, so it has to be read later than that for this
    // call to build a prompt.
    pool->setVocabulary({"roadmap"});
    runtime->runner->answers.push_back([](const DecodingOptions&) -> std::vector<RunnerResult> {
        throw MivoError("runner broke");
    });
    runtime->runner->answers.push_back([](const DecodingOptions&) { return std::vector<RunnerResult>{said("Fine now.")}; });
    EXPECT_EQ(pool->transcribe(chunk, "en", false)->text, QStringLiteral("Fine now."));
}

TEST_F(WhisperPoolFixture, DetectLanguageGivesTheConfidence)
{
    pool->load(WhisperPool::baseVariant, {});
    const auto [code, confidence] = pool->detectLanguage(chunk);
    EXPECT_EQ(code, QStringLiteral("de"));
    EXPECT_NEAR(confidence, 0.8, 1e-6);
    // With no probability listed for the guessed code, the confidence falls back to 1.
    runtime->runner->guess.logProbs.clear();
    EXPECT_DOUBLE_EQ(pool->detectLanguage(chunk).second, 1.0);
}

TEST(WhisperPoolRules, Rejection)
{
    struct Case {
        QString text;
        QString language;
        // An empty list leaves the decision to the text rules alone.
        std::vector<std::pair<float, float>> segments; // logprob, nospeech
        // No value means the text is kept.
        std::optional<QString> reason;
    };
    // The pairs of near neighbours mark the limits. One character counts as empty, even "é" with
    // its two UTF-8 bytes. A stock phrase must be the whole text, in any case, so "Thank you. See
    // you on Monday." stays. Script is judged against the language: Japanese fails for en but
    // passes for ja, and accented Latin passes for en. A logprob of -0.9 is refused while -0.75 is
    // kept. Two segments with nospeech 0.6 report 0.60, so the values are not summed.
    const std::vector<Case> cases = {
        {"a", "en", {}, QStringLiteral("empty")},
        {"é", "en", {{-0.1f, 0.0f}}, QStringLiteral("empty")},
        {"THANK YOU.", "en", {}, QStringLiteral("stock phrase")},
        {"Thank you. See you on Monday.", "en", {}, std::nullopt},
        {"*sad music*", "en", {}, QStringLiteral("sound caption")},
        {"[Bell rings]", "en", {}, QStringLiteral("sound caption")},
        {"- Good night.", "en", {}, QStringLiteral("sound caption")},
        {"Okay, price above the fold.", "en", {}, std::nullopt},
        {"- Why? - A mother. Here's the plan for Monday.", "en", {}, std::nullopt},
        {"- one two three", "en", {}, std::nullopt},
        {"こんにちは世界", "en", {}, QStringLiteral("wrong script")},
        {"こんにちは世界", "ja", {}, std::nullopt},
        {"Café über alles", "en", {}, std::nullopt},
        {"Something said", "en", {{-0.9f, 0.1f}}, QStringLiteral("logprob -0.90")},
        {"Something said", "en", {{-0.75f, 0.5f}}, std::nullopt},
        {"Something said", "en", {{-0.1f, 0.6f}, {-0.1f, 0.6f}}, QStringLiteral("nospeech 0.60")},
    };
    for (const Case& c : cases) {
        std::vector<RunnerSegment> segments;
        for (auto [lp, ns] : c.segments) {
            RunnerSegment s;
            s.avgLogprob = lp;
            s.noSpeechProb = ns;
            segments.push_back(s);
        }
        EXPECT_EQ(WhisperPool::rejectionReason(c.text, segments, c.language), c.reason) << c.text.toStdString();
    }
}

// A copy counts as installed only when it could load: a file nothing can check (no SHA-256 pinned here, and not a
// hub blob with its published one) is passed over.
TEST(WhisperPoolRules, InstalledPrefersVariantOrderThenOwnFolder)
{
    // Has the length of a SHA-256 in hex but does not match the empty files created below. The
    // lookup therefore goes by whether a digest is pinned and does not hash the content.
    const QString pinned(64, QLatin1Char('a'));
    WhisperModels::Repository repo{"owner/speech", "main",
                                   {{WhisperPool::defaultVariant, "large.bin", {}, {}, "q5_0"},
                                    {"openai_whisper-large-v3", "other.bin", {}, pinned, "f16"}}};
    // Held by pointer: the edit to repo further down takes effect through it, and repo must stay
    // alive until the pointer is reset.
    WhisperModels::setRepositoryForTesting(&repo);
    EXPECT_FALSE(WhisperPool::installed());
    // With nothing installed, the key falls back to the default variant.
    EXPECT_EQ(WhisperPool::preparedKey(), "whisper.prepared." + WhisperPool::defaultVariant);

    const QString snapshot = QDir::homePath() + "/.cache/huggingface/hub/models--owner--speech/snapshots/abc";
    QDir().mkpath(snapshot);
    // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(snapshot + "/other.bin").open(QIODevice::WriteOnly);
    ASSERT_TRUE(WhisperPool::installed());
    EXPECT_EQ(WhisperPool::installed()->variant, QStringLiteral("openai_whisper-large-v3"));
    EXPECT_EQ(WhisperPool::preparedKey(), QStringLiteral("whisper.prepared.openai_whisper-large-v3"));

    const QString own = WhisperPool::modelFolder();
    EXPECT_TRUE(own.endsWith("/huggingface/models/owner/speech/" + WhisperPool::defaultVariant));
    QDir().mkpath(own);
    // The default variant comes first in the catalogue, but its entry has no digest yet, so this
    // copy is passed over for the second entry's.
    QFile(own + "/large.bin").open(QIODevice::WriteOnly);
    EXPECT_EQ(WhisperPool::installed()->variant, QStringLiteral("openai_whisper-large-v3")) << "a copy that can't be checked counted";
    // Nothing on disk changes here; the digest alone makes the copy count, and it now wins over
    // the second entry's.
    repo.entries[0].sha256 = pinned;
    EXPECT_EQ(WhisperPool::installed()->variant, WhisperPool::defaultVariant);
    EXPECT_EQ(WhisperPool::installed()->folder, own);

    // Both places are emptied because other tests expect to start with no model installed.
    QDir(QDir::homePath() + "/.cache/huggingface").removeRecursively();
    QDir(QFileInfo(own).path()).removeRecursively();
    WhisperModels::setRepositoryForTesting(nullptr);
}

namespace {

// Where a runner was freed, and a hold on freeing it: a model whose memory takes long to return.
struct FreeWatch {
    std::mutex lock;
    std::condition_variable changed;
    // The thread that calls unload, set by the test beforehand so the destructor can tell whether
    // it runs there.
    std::thread::id caller;
    // Stays empty until the destructor is past its wait, so a value means the release went
    // through.
    std::optional<std::thread::id> freedOn;
    bool open = false;
};

// Its destructor stands in for a slow release. Off the caller's thread it waits until the test
// opens the watch, for at most ten seconds, then records the thread it ran on. On the caller's
// thread it skips the wait, so a wrong release fails the test instead of blocking it.
class WatchedRunner : public ScriptedRunner {
public:
    explicit WatchedRunner(std::shared_ptr<FreeWatch> watch) : m_watch(std::move(watch)) {}
    ~WatchedRunner() override
    {
        // The wait gives up this lock while it sleeps, which lets the test take it and look at
        // freedOn. As a local it is released before m_watch drops its share, so the mutex is not
        // destroyed while held.
        std::unique_lock lock(m_watch->lock);
        // Held until the test opens it, except on the caller's own thread (the fault under test), which must not hang.
        if (std::this_thread::get_id() != m_watch->caller)
            m_watch->changed.wait_for(lock, std::chrono::seconds(10), [&] { return m_watch->open; });
        m_watch->freedOn = std::this_thread::get_id();
        m_watch->changed.notify_all();
    }

private:
    std::shared_ptr<FreeWatch> m_watch;
};

class WatchedRuntime : public WhisperRuntime {
public:
    std::shared_ptr<FreeWatch> watch = std::make_shared<FreeWatch>();
    QString download(const QString& variant, const std::function<void(double)>&) override { return "/nowhere/" + variant; }
    std::shared_ptr<WhisperRunner> create(const QString&, const QString&) override
    {
        // No reference is kept here, unlike in ScriptedRuntime: the pool must hold the last one,
        // or unloading would not run the destructor.
        return std::make_shared<WatchedRunner>(watch);
    }
};

} // namespace

// The main thread drops the speech model before a summary: the unload returns while the model's memory is still
// being returned, and that happens on another thread.
TEST(WhisperPoolRelease, AnUnloadReturnsAtOnceAndTheModelIsFreedOffTheCallersThread)
{
    MemoryUserDefaults defaults;
    UserDefaults::setStandard(&defaults);
    auto runtime = std::make_shared<WatchedRuntime>();
    WhisperPool::Options o;
    o.runtime = runtime;
    o.systemLog = [](const QString&) {};
    WhisperPool pool(o);
    pool.load(WhisperPool::baseVariant, {});
    ASSERT_TRUE(pool.isLoaded());
    // Written without the lock because the runner's destructor is the one reader and cannot run
    // before the unload below.
    runtime->watch->caller = std::this_thread::get_id();

    pool.unload();
    EXPECT_FALSE(pool.isLoaded());
    EXPECT_FALSE(pool.loadedModel());
    // While this is held, the destructor has either not got the lock yet or is asleep in its wait.
    // An empty freedOn therefore shows that unload came back before the release was done.
    std::unique_lock lock(runtime->watch->lock);
    EXPECT_FALSE(runtime->watch->freedOn) << "unload waited for the model's memory";
    // Changed under the lock, so the waiting destructor cannot miss it between testing the
    // condition and going to sleep.
    runtime->watch->open = true;
    runtime->watch->changed.notify_all();
    // Waiting releases the lock, which the destructor needs in order to wake and record its
    // thread. The time limit turns a release that does not happen into a failure.
    ASSERT_TRUE(runtime->watch->changed.wait_for(lock, std::chrono::seconds(10), [&] { return runtime->watch->freedOn.has_value(); }));
    EXPECT_NE(*runtime->watch->freedOn, std::this_thread::get_id());
    // std::mutex is not recursive, and a runner's destructor takes this one, so it is given up
    // before the pool is called again.
    lock.unlock();
    // Unloading nothing is harmless.
    pool.unload();
    // The store is a local of this test, so the global pointer to it is cleared before it goes out
    // of scope.
    UserDefaults::setStandard(nullptr);
}
