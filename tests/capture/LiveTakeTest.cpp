// Real takes under the test session's X server, each on a PulseAudio daemon of its own, with the live echo remover
// and live transcription as a take runs them: speech played into the call sink and into the microphone (espeak-ng
// and paplay) becomes lines of both sides, in order, none from before the take; a tone the microphone picks up from
// the call is taken out of the movie's microphone track and kept on its raw one; both sides reach the real speech
// runner on a generated model. Elsewhere the runner answers without a model (one new word set per chunk), so the
// lines are known; everything before it is the real path.
#include "capture/CaptureService.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"
#include "support/ScreenAndSound.h"
#include "capture/TaskWait.h"
#include "doubles/FakeWhisper.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/X11Screen.h"
#include "speech/WhisperTestModel.h"
#include "speech/WhisperCppRunner.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The mean square of a track's 16 kHz samples from `from` seconds on.
double trackEnergy(const QString& path, int streamIndex, double from)
{
    FfmpegAudioReader reader(path, streamIndex);
    double sum = 0;
    std::size_t count = 0;
    std::size_t at = 0;
    const auto skip = std::size_t(from * FfmpegAudioReader::kRate);
    while (auto block = reader.next()) {
        for (float s : block->samples) {
            if (at++ >= skip) {
                sum += double(s) * s;
                ++count;
            }
        }
    }
    return count ? sum / double(count) : 0;
}

class LiveTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = startScreenAndSound(pulse, {"sox", "paplay", "espeak-ng"}); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_live_mic"));
        ASSERT_TRUE(mic->ok());
        SoundFixture::setDefaultSource(mic->source());
        // Every chunk is heard as words of its own, so no line repeats another.
        auto chunks = std::make_shared<std::atomic<int>>(0);
        whisperRuntime->runner->text = [chunks](const std::vector<float>&) {
            const int n = ++*chunks;
            return QStringLiteral("word%1a word%1b word%1c").arg(n);
        };
        CaptureService::Options options;
        options.maxFrameWidth = 640;
        options.whisper = fakeWhisperPool(whisperRuntime);
        service = std::make_unique<CaptureService>(options);
        service->onLine = [this](const TranscriptLine& line) { told.push_back(line); };
    }
    void TearDown() override
    {
        service.reset();
        players.clear();
        mic.reset();
        pulse.reset();
    }

    QString start()
    {
        CaptureService::StartRequest request;
        request.folder = folder.path();
        request.language = QStringLiteral("en");
        const auto name = runTask(service->start(request));
        EXPECT_TRUE(name.has_value());
        return name ? QDir(folder.path()).filePath(*name) : QString();
    }
    // Speech of `text` at espeak-ng's pitch `pitch` as a WAV file; empty when espeak-ng fails.
    QString speech(const QString& text, int pitch)
    {
        const QString path = folder.filePath(QStringLiteral("speech-%1.wav").arg(pitch));
        bool ok = false;
        SoundFixture::run(QStringLiteral("espeak-ng"), {QStringLiteral("-p"), QString::number(pitch), QStringLiteral("-s"), QStringLiteral("150"),
                                                         QStringLiteral("-w"), path, text},
                          &ok);
        return ok ? path : QString();
    }
    void play(const QString& sink, const QString& file) { players.push_back(SoundFixture::play(sink, file)); }
    bool finished(QProcess& player) { return SoundFixture::waitUntil([&] { return player.state() == QProcess::NotRunning; }, 15000); }

    QTemporaryDir folder;
    moviefixtures::LogLines log;
    std::unique_ptr<SoundFixture::PrivatePulse> pulse;
    std::unique_ptr<SoundFixture::LoopbackMic> mic;
    std::vector<std::unique_ptr<QProcess>> players;
    std::shared_ptr<FakeWhisperRuntime> whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    std::unique_ptr<CaptureService> service;
    std::vector<TranscriptLine> told;
};

} // namespace

TEST_F(LiveTakeTest, SpeechOnBothSidesBecomesOrderedLiveLines)
{
    const QString call = speech(QStringLiteral("Thanks for joining, let us look at the numbers for this quarter."), 20);
    const QString said = speech(QStringLiteral("Sounds good, I have the report open in front of me."), 80);
    ASSERT_FALSE(call.isEmpty());
    ASSERT_FALSE(said.isEmpty());
    start();
    play(QStringLiteral("mivo_test_sink"), call);
    SoundFixture::wait(1500);
    play(mic->sink(), said);
    ASSERT_TRUE(finished(*players[0]));
    ASSERT_TRUE(finished(*players[1]));
    SoundFixture::wait(1500); // the closing quiet of the last chunks
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return service->transcript().size() >= 2; }, 5000)) << "no live lines while recording";
    const auto result = runTask(service->stop());
    const auto& lines = result.transcript;
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.speaker == TranscriptLine::Speaker::them; }))
        << "no line of the call";
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.speaker == TranscriptLine::Speaker::me; }))
        << "no line of the microphone";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_GE(lines[i].start, 0.0);
        EXPECT_LE(lines[i].start, result.duration);
        EXPECT_TRUE(lines[i].isFinal);
        if (i > 0)
            EXPECT_LE(lines[i - 1].start, lines[i].start) << "lines out of order";
    }
    EXPECT_EQ(told.size(), lines.size()) << "every placed line was told";
    EXPECT_TRUE(log.with(QStringLiteral("echo: couldn't start")).isEmpty());

    // The next take hears only itself: the microphone alone, nothing of the call spoken in the take before.
    told.clear();
    start();
    play(mic->sink(), said);
    ASSERT_TRUE(finished(*players.back()));
    SoundFixture::wait(1500);
    const auto next = runTask(service->stop());
    ASSERT_FALSE(next.transcript.empty());
    for (const auto& line : next.transcript) {
        EXPECT_EQ(line.speaker, TranscriptLine::Speaker::me) << line.text.toStdString();
        EXPECT_LE(line.start, next.duration);
    }
}

TEST_F(LiveTakeTest, ACallToneThatReachesTheMicIsRemovedFromTheMicTrackAndKeptOnTheRawOne)
{
    const QString tone = SoundFixture::toneFile(folder.path(), 7, 440);
    const QString quieter = folder.filePath(QStringLiteral("tone-quieter.wav"));
    bool ok = false;
    SoundFixture::run(QStringLiteral("sox"), {tone, quieter, QStringLiteral("vol"), QStringLiteral("0.6")}, &ok);
    ASSERT_TRUE(ok);
    const QString file = start();
    // The loudspeakers play the call, and the microphone hears it.
    play(QStringLiteral("mivo_test_sink"), tone);
    play(mic->sink(), quieter);
    ASSERT_TRUE(finished(*players[0]));
    runTask(service->stop());

    const auto tracks = ffmpegMovieTracks(file, true);
    ASSERT_EQ(tracks.size(), 4u);
    const double call = trackEnergy(file, tracks[1].streamIndex, 2.0);
    const double cleaned = trackEnergy(file, tracks[2].streamIndex, 2.0);
    const double raw = trackEnergy(file, tracks[3].streamIndex, 2.0);
    EXPECT_GT(call, 0.01) << "the call is silent";
    EXPECT_GT(raw, 0.01) << "the raw microphone lost the tone";
    const double erle = 10 * std::log10(raw / std::max(cleaned, 1e-12));
    EXPECT_GT(erle, 10.0) << "the microphone track kept the echo (raw " << raw << ", cleaned " << cleaned << ")";
    RecordProperty("erle_db", int(erle));
}

namespace {

// The real speech runner on a generated model (random weights: what it hears is noise the pool may reject).
class GeneratedModelRuntime : public WhisperRuntime {
public:
    explicit GeneratedModelRuntime(QString file) : m_file(std::move(file)) {}
    QString download(const QString&, const std::function<void(double)>&) override { return m_file; }
    std::shared_ptr<WhisperRunner> create(const QString&, const QString& file) override { return std::make_shared<WhisperCppRunner>(file); }

private:
    QString m_file;
};

} // namespace

TEST_F(LiveTakeTest, ATakeFeedsBothSidesToTheRealSpeechRunner)
{
    const QString model = folder.filePath(QStringLiteral("micro.bin"));
    if (WhisperTestModel::vocabularyFile().isEmpty() || !WhisperTestModel::write(model, WhisperTestModel::micro()))
        GTEST_SKIP() << "the generated speech model could not be written";
    WhisperCppRunner::quietLogs();
    WhisperPool::Options engine;
    engine.runtime = std::make_shared<GeneratedModelRuntime>(model);
    engine.systemLog = [](const QString&) {};
    engine.temperatureIncrement = 0;
    engine.sampleLength = 16;
    engine.threads = 2;
    CaptureService::Options options;
    options.maxFrameWidth = 640;
    options.whisper = std::make_shared<WhisperPool>(engine);
    service = std::make_unique<CaptureService>(options);

    const QString call = speech(QStringLiteral("Thanks for joining, let us look at the numbers."), 20);
    const QString said = speech(QStringLiteral("Sounds good, I have the report open."), 80);
    ASSERT_FALSE(call.isEmpty());
    ASSERT_FALSE(said.isEmpty());
    start();
    EXPECT_EQ(log.with(QStringLiteral("capture: loading Whisper")).size(), 1);
    play(QStringLiteral("mivo_test_sink"), call);
    play(mic->sink(), said);
    ASSERT_TRUE(finished(*players[0]));
    ASSERT_TRUE(finished(*players[1]));
    SoundFixture::wait(1200);
    const auto result = runTask(service->stop());
    // Every chunk of both sides went through whisper.cpp and came back: as text, or rejected as noise.
    const QStringList them = log.with(QStringLiteral("whisper: Them ")).filter(QStringLiteral("s → "));
    const QStringList you = log.with(QStringLiteral("whisper: You ")).filter(QStringLiteral("s → "));
    EXPECT_FALSE(them.isEmpty()) << "no call chunk was decoded";
    EXPECT_FALSE(you.isEmpty()) << "no microphone chunk was decoded";
    EXPECT_TRUE(log.with(QStringLiteral("whisper: ")).filter(QStringLiteral("→ error")).isEmpty());
    for (std::size_t i = 1; i < result.transcript.size(); ++i)
        EXPECT_LE(result.transcript[i - 1].start, result.transcript[i].start);
    EXPECT_EQ(service->pendingChunks(), 0u);
}
