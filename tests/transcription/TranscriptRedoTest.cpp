// Transcribing a stored take again: one track's pass (time origin, gap filling, echo removal in step with the call,
// the language of each chunk and the shared vote) and whole movies as the movie writer makes them (track order,
// the raw-microphone rule, progress, the closing log line, errors and cancellation).
#include "capture/MovieFixtures.h"
#include "base/MivoError.h"
#include "doubles/EchoWhisper.h"
#include "platform/UserDefaults.h"
#include "support/AudioBlocks.h"
#include "transcription/TranscriptRedo.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace TranscriptRedo;

namespace {

// SpeechBlocks of speech-loud samples (a square wave of ±0.3) or silence at chosen starts.
struct SpeechBlocks : AudioBlocks {
    SpeechBlocks& add(double start, double seconds, float level = 0.3f)
    {
        std::vector<float> samples(std::size_t(std::lround(seconds * kRate)));
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = (i / 20) % 2 ? level : -level;
        AudioBlocks::add(start, std::move(samples));
        return *this;
    }
};

// An echo canceller that records what it is given and hands the microphone back delayed by `hold` samples, as the
// real one does.
class RecordingEcho : public TrackEcho {
public:
    explicit RecordingEcho(std::size_t hold = 960) : m_hold(hold) {}
    void heard(const std::vector<float>& call) override { heardSizes.push_back(call.size()); }
    std::vector<float> cleaned(const std::vector<float>& mic) override
    {
        cleanedSizes.push_back(mic.size());
        m_held.insert(m_held.end(), mic.begin(), mic.end());
        if (m_held.size() <= m_hold)
            return {};
        std::vector<float> out(m_held.begin(), m_held.end() - std::ptrdiff_t(m_hold));
        m_held.erase(m_held.begin(), m_held.end() - std::ptrdiff_t(m_hold));
        return out;
    }
    std::vector<float> drain() override
    {
        ++drains;
        return std::exchange(m_held, {});
    }
    std::vector<std::size_t> heardSizes, cleanedSizes;
    int drains = 0;

private:
    std::size_t m_hold;
    std::vector<float> m_held;
};

class TranscriptRedoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UserDefaults::setStandard(&defaults);
        pool = echoWhisperPool(runtime);
    }
    void TearDown() override
    {
        pool.reset();
        UserDefaults::setStandard(nullptr);
    }
    EchoWhisperRunner& runner() { return *runtime->runner; }

    MemoryUserDefaults defaults;
    std::shared_ptr<EchoWhisperRuntime> runtime = std::make_shared<EchoWhisperRuntime>();
    std::unique_ptr<WhisperPool> pool;
};

} // namespace

TEST_F(TranscriptRedoTest, LinesAndWordsKeepTheTrackOriginAndGapsKeepSamplesInStepWithTime)
{
    // Speech from 1.5 s, quiet, a jump of 3 s in the timestamps (filled with zeros), more speech and quiet.
    SpeechBlocks blocks;
    blocks.add(1.5, 1.0).add(2.5, 1.0, 0.0f).add(6.5, 1.0).add(7.5, 1.0, 0.0f);
    Vote vote;
    vote.fixed = QStringLiteral("en");
    std::vector<double> reached;
    const auto lines = transcribeTrack(blocks.source(), Side::them, nullptr, nullptr, vote, *pool,
                                       [&](double t) { reached.push_back(t); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].speaker, Side::them);
    EXPECT_DOUBLE_EQ(lines[0].start, 1.5);
    EXPECT_EQ(lines[0].text, QStringLiteral("spoken words in en"));
    EXPECT_TRUE(lines[0].isFinal);
    // The second chunk begins where the first ended (1 s of speech and 0.7 s of quiet after the origin) and holds
    // the rest of the quiet, the 3 s of zeros, the speech and the closing quiet.
    EXPECT_NEAR(lines[1].start, 1.5 + 1.7, 0.03);
    ASSERT_TRUE(lines[1].words);
    EXPECT_NEAR(lines[1].words->front().s, lines[1].start + 0.1, 1e-6);
    EXPECT_NEAR(lines[1].words->back().e, lines[1].start + 0.9, 1e-6);
    const auto lengths = runner().lengths();
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_NEAR(double(lengths[1]) / kRate, 0.3 + 3.0 + 1.0 + 0.7, 0.05);
    // Reported after each block: the movie time reached, the 3 s jump counted.
    ASSERT_EQ(reached.size(), 4u);
    EXPECT_NEAR(reached[0], 2.5, 1e-9);
    EXPECT_NEAR(reached[1], 3.5, 1e-9);
    EXPECT_NEAR(reached[2], 7.5, 1e-9);
    EXPECT_NEAR(reached[3], 8.5, 1e-9);
}

TEST_F(TranscriptRedoTest, GapsAreFilledInPiecesAndEchoRemovalGetsTheCallOfTheSameStretch)
{
    struct Case {
        double jump;                       // seconds between the end of the first block and the next block
        std::vector<std::size_t> zeroPieces; // what the canceller is given between the two blocks
    };
    const std::vector<Case> cases = {
        {800.0 / kRate, {}},                        // exactly 800 samples: nothing inserted
        {1000.0 / kRate, {1000}},
        {0.04, {}},
        {2.0, {32000}},
        {25.0, {160000, 160000, 80000}},
    };
    for (const Case& c : cases) {
        SpeechBlocks blocks;
        blocks.add(0.0, 0.5).add(0.5 + c.jump, 0.5);
        SpeechBlocks callBlocks;
        callBlocks.add(0.0, 30.0, 0.1f);
        CallSamples call(callBlocks.source());
        RecordingEcho echo;
        Vote vote;
        vote.fixed = QStringLiteral("en");
        (void)transcribeTrack(blocks.source(), Side::me, &call, &echo, vote, *pool, {});
        std::vector<std::size_t> expected{8000};
        expected.insert(expected.end(), c.zeroPieces.begin(), c.zeroPieces.end());
        expected.push_back(8000);
        EXPECT_EQ(echo.cleanedSizes, expected) << "jump " << c.jump;
        EXPECT_EQ(echo.heardSizes, expected) << "jump " << c.jump;
        EXPECT_EQ(echo.drains, 1);
    }
}

TEST_F(TranscriptRedoTest, TheHeldBackEndOfTheMicrophoneIsTranscribedToo)
{
    // Speech only in the last 50 ms of the track: without draining the canceller it would never reach the engine.
    SpeechBlocks blocks;
    blocks.add(0.0, 1.0, 0.0f).add(1.0, 0.5);
    SpeechBlocks callBlocks;
    CallSamples call(callBlocks.source());
    RecordingEcho echo(std::size_t(0.6 * kRate)); // holds back more than the speech lasts
    Vote vote;
    vote.fixed = QStringLiteral("en");
    EXPECT_EQ(transcribeTrack(blocks.source(), Side::me, &call, &echo, vote, *pool, {}).size(), 1u);
}

TEST_F(TranscriptRedoTest, TheStandardCancellerTakesTheCallOutOfTheMicAndHandsBackEverySample)
{
    const auto echo = removerEcho()();
    ASSERT_NE(echo, nullptr);
    // 10 s of a call of low, rumbling noise; the microphone hears it 40 ms later at half its level, and nothing else.
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    const std::size_t total = std::size_t(10 * kRate);
    const std::size_t delay = std::size_t(0.04 * kRate);
    std::vector<float> call(total), mic(total, 0.0f);
    float low = 0;
    for (std::size_t i = 0; i < total; ++i) {
        low += 0.3f * (noise(random) - low);
        call[i] = low;
        if (i >= delay)
            mic[i] = 0.5f * call[i - delay];
    }
    // SpeechBlocks that are not whole canceller chunks, as a track's decoder hands them over.
    std::vector<float> out;
    for (std::size_t at = 0; at < total; at += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, total - at);
        echo->heard(std::vector<float>(call.begin() + std::ptrdiff_t(at), call.begin() + std::ptrdiff_t(at + n)));
        const auto cleaned = echo->cleaned(std::vector<float>(mic.begin() + std::ptrdiff_t(at), mic.begin() + std::ptrdiff_t(at + n)));
        out.insert(out.end(), cleaned.begin(), cleaned.end());
    }
    EXPECT_LT(out.size(), total) << "the canceller holds the end back";
    const auto rest = echo->drain();
    out.insert(out.end(), rest.begin(), rest.end());
    ASSERT_EQ(out.size(), total) << "every microphone sample comes back once";
    EXPECT_TRUE(echo->drain().empty());
    const auto energy = [&](const std::vector<float>& v) {
        double sum = 0;
        for (std::size_t i = total - std::size_t(4 * kRate); i < total; ++i)
            sum += double(v[i]) * v[i];
        return sum;
    };
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); }));
    const double erle = 10 * std::log10(energy(mic) / std::max(energy(out), 1e-12));
    EXPECT_GT(erle, 10.0) << "the echo stayed in the microphone";
}

TEST_F(TranscriptRedoTest, EachChunkTakesTheFixedTheDecidedOrADetectedLanguage)
{
    auto threeChunks = [] {
        SpeechBlocks b;
        for (int i = 0; i < 3; ++i)
            b.add(i * 2.0, 1.0).add(i * 2.0 + 1.0, 1.0, 0.0f);
        return b;
    };
    {
        SpeechBlocks blocks = threeChunks();
        Vote vote;
        vote.fixed = QStringLiteral("ur"); // a chosen language is used as it is
        (void)transcribeTrack(blocks.source(), Side::them, nullptr, nullptr, vote, *pool, {});
        EXPECT_EQ(runner().detections.load(), 0);
        EXPECT_EQ(runner().languages(), QStringList({"ur", "ur", "ur"}));
        EXPECT_TRUE(vote.tally.weights.empty());
    }
    {
        runner().detected = QStringLiteral("ur");
        runner().detections = 0;
        SpeechBlocks blocks = threeChunks();
        Vote vote;
        const auto lines = transcribeTrack(blocks.source(), Side::them, nullptr, nullptr, vote, *pool, {});
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].text, QStringLiteral("spoken words in hi"));
        EXPECT_EQ(vote.tally.weights.count(QStringLiteral("hi")), 1u);
        EXPECT_EQ(vote.tally.weights.count(QStringLiteral("ur")), 0u);
    }
    {
        // Detection fails: English, and no vote.
        runner().detectFails = true;
        SpeechBlocks blocks = threeChunks();
        Vote vote;
        const auto lines = transcribeTrack(blocks.source(), Side::me, nullptr, nullptr, vote, *pool, {});
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2].text, QStringLiteral("spoken words in en"));
        EXPECT_TRUE(vote.tally.weights.empty());
        runner().detectFails = false;
    }
    {
        // A chunk the engine hears nothing in leaves no line and casts no vote.
        runner().detected = QStringLiteral("fr");
        runner().quietBelow = 10.0f;
        SpeechBlocks blocks = threeChunks();
        Vote vote;
        EXPECT_TRUE(transcribeTrack(blocks.source(), Side::me, nullptr, nullptr, vote, *pool, {}).empty());
        EXPECT_TRUE(vote.tally.weights.empty());
        runner().quietBelow = 0;
    }
}

TEST_F(TranscriptRedoTest, ATrackStopsWhenCancelledOrWhenItsSourceFailed)
{
    SpeechBlocks blocks;
    blocks.add(0.0, 1.0);
    Vote vote;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW((void)transcribeTrack(blocks.source(), Side::me, nullptr, nullptr, vote, *pool, {}, stop.get_token()),
                 Cancelled);
    SpeechBlocks more;
    more.add(0.0, 1.0);
    try {
        (void)transcribeTrack(more.source(), Side::me, nullptr, nullptr, vote, *pool, {}, {},
                              [] { return std::optional<QString>(QString()); });
        FAIL() << "no failure";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Couldn't read the recording's sound: unknown"));
    }
    // A track without a single block gives nothing and no failure.
    SpeechBlocks none;
    EXPECT_TRUE(transcribeTrack(none.source(), Side::me, nullptr, nullptr, vote, *pool, {}).empty());
}

TEST_F(TranscriptRedoTest, AWrittenTakeIsReadCallFirstWithTheVoteSharedAndProgressPerTrack)
{
    QTemporaryDir dir;
    moviefixtures::LogLines log;
    int echoes = 0;
    Options options;
    options.echo = [&echoes] {
        ++echoes;
        return std::make_unique<RecordingEcho>();
    };
    for (const bool rawMic : {true, false}) {
        const QString path = dir.filePath(rawMic ? "raw.mov" : "plain.mov");
        moviefixtures::TakePlan plan;
        plan.seconds = 3.0;
        plan.rawMic = rawMic;
        ASSERT_TRUE(moviefixtures::writeTake(path, plan).finished);
        runner().detections = 0;
        runner().detected = QStringLiteral("sv");
        std::vector<double> progress;
        const Result unmerged = transcribeTracks(path, std::nullopt, *pool, [&](double f) { progress.push_back(f); }, options);
        ASSERT_EQ(unmerged.lines.size(), 2u);
        EXPECT_EQ(unmerged.lines[0].speaker, Side::them);
        EXPECT_EQ(unmerged.lines[1].speaker, Side::me);
        // Each 3 s side is one chunk; the call's detection does not decide alone, so the microphone is detected too.
        EXPECT_EQ(runner().detections.load(), 2);
        EXPECT_EQ(unmerged.language, QStringLiteral("sv"));
        ASSERT_FALSE(progress.empty());
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
        EXPECT_LE(progress.back(), 1.0);
        EXPECT_GT(progress.back(), 0.95);
        const auto half = std::find_if(progress.begin(), progress.end(), [](double f) { return f > 0.5 + 1e-9; });
        ASSERT_NE(half, progress.begin());
        EXPECT_GT(*(half - 1), 0.45) << "the call track ends near one half";
    }
    EXPECT_EQ(echoes, 1) << "only the movie without a raw microphone is cleaned";
    EXPECT_EQ(log.with("redo: taking the speakers' echo out of the mic").size(), 1);
    EXPECT_EQ(log.with("redo: 2 line(s) in sv from 2 track(s)").size(), 2);

    // Merged: the microphone line repeats the call's words at the same time, so only the call line stays.
    const Result result = transcribe(dir.filePath("raw.mov"), QStringLiteral("de"), *pool, {}, options);
    ASSERT_EQ(result.lines.size(), 1u);
    EXPECT_EQ(result.lines[0].speaker, Side::them);
    EXPECT_EQ(result.language, QStringLiteral("de"));
    EXPECT_EQ(log.with("redo: mic \"spoken words in de\" → dropped").size(), 1);
}

TEST_F(TranscriptRedoTest, MoviesThatCannotBeTranscribedSaySo)
{
    QTemporaryDir dir;
    try {
        (void)transcribe(dir.filePath("missing.mov"), std::nullopt, *pool, {});
        FAIL() << "no failure";
    } catch (const MivoError& e) {
        EXPECT_TRUE(e.message().startsWith("Couldn't read the recording's sound: ")) << e.message().toStdString();
    }
    const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
    if (ffmpeg.isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString silent = dir.filePath("video-only.mov");
    QProcess make;
    make.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "color=c=black:s=64x64:d=1", "-c:v", "mpeg4", silent});
    ASSERT_TRUE(make.waitForFinished(30000));
    ASSERT_EQ(make.exitCode(), 0);
    try {
        (void)transcribe(silent, std::nullopt, *pool, {});
        FAIL() << "no failure";
    } catch (const MivoError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("This recording has no sound to write down."));
    }
    // Cancelled before the first track: nothing read.
    moviefixtures::TakePlan plan;
    ASSERT_TRUE(moviefixtures::writeTake(dir.filePath("take.mov"), plan).finished);
    Options options;
    std::stop_source stop;
    stop.request_stop();
    options.stop = stop.get_token();
    EXPECT_THROW((void)transcribe(dir.filePath("take.mov"), std::nullopt, *pool, {}, options), Cancelled);
    EXPECT_EQ(runner().decodes.load(), 0);
}
