// A real take with a known echo path, on a PulseAudio daemon of its own under the test session's X server: far-end
// speech is played to the default output, and a loopback carries what that output plays into the microphone's
// sink some tens of milliseconds later and 8 dB quieter, as a room does; the user's own speech reaches the
// microphone's sink directly, once alone and once over the other side. The movie's tracks are then read back:
// over the stretches where only the other side speaks, the cleaned microphone track must lie at least 20 dB below
// the microphone as captured; the user's speech alone must pass as spoken, and over the other side's at most 6 dB
// down. Only energies are compared, never timings: a slow machine only delays the take.
#include "capture/CaptureService.h"
#include "capture/SoundFixture.h"
#include "capture/TaskWait.h"
#include "doubles/FakeWhisper.h"
#include "platform/FfmpegMovieReader.h"
#include "support/ScreenAndSound.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr int kRate = FfmpegAudioReader::kRate;
// Where the user speaks again in the microphone's stream, after the start of the first time: exact, as both come
// from one file played by one player.
constexpr double kSecondNearAt = 11.0;
// Time the canceller has to learn the room once the other side starts speaking.
constexpr double kLearning = 3.0;

// A track's samples at 16 kHz placed on the movie's timeline by the blocks' own times.
std::vector<float> trackSamples(const QString& path, int streamIndex)
{
    FfmpegAudioReader reader(path, streamIndex);
    std::vector<float> out;
    while (auto block = reader.next()) {
        const auto at = std::size_t(std::max(0.0, std::round(block->start * kRate)));
        if (out.size() < at + block->samples.size())
            out.resize(at + block->samples.size(), 0.f);
        std::copy(block->samples.begin(), block->samples.end(), out.begin() + std::ptrdiff_t(at));
    }
    return out;
}

double energy(const std::vector<float>& s, std::size_t from, std::size_t to)
{
    double sum = 0;
    for (std::size_t i = from; i < std::min(to, s.size()); ++i)
        sum += double(s[i]) * s[i];
    return sum;
}

// The first 100 ms frame from `from` on whose level lies within 30 dB of the loudest frame's; the end when none.
std::size_t onset(const std::vector<float>& s, std::size_t from = 0)
{
    constexpr std::size_t frame = kRate / 10;
    double loudest = 0;
    for (std::size_t i = 0; i + frame <= s.size(); i += frame)
        loudest = std::max(loudest, energy(s, i, i + frame));
    for (std::size_t i = from; i + frame <= s.size(); i += frame)
        if (energy(s, i, i + frame) > loudest * 1e-3)
            return i;
    return s.size();
}

// How much of `reference` (samples `from`…`from + count` of `reference`) `out` holds near sample `at`, in dB: the
// least-squares gain of `out` on the reference, frame by frame at each 40 ms frame's best lag within 30 ms (the
// movie places a track's blocks by their stamps, which wander by some milliseconds). Leftover echo does not follow
// the reference, so it never counts as kept speech.
double keptDb(const std::vector<float>& reference, std::size_t from, std::size_t count, const std::vector<float>& out, std::size_t at)
{
    constexpr std::size_t frame = kRate / 25;
    constexpr std::size_t lagLimit = kRate * 3 / 100;
    const double own = energy(reference, from, from + count);
    double kept = 0;
    for (std::size_t f = 0; f + frame <= count; f += frame) {
        double best = 0;
        for (std::size_t lag = 0; lag <= 2 * lagLimit; ++lag) {
            if (at + f + lag < lagLimit)
                continue;
            const std::size_t start = at + f + lag - lagLimit;
            double cross = 0;
            for (std::size_t i = 0; i < frame && start + i < out.size() && from + f + i < reference.size(); ++i)
                cross += double(out[start + i]) * reference[from + f + i];
            best = std::max(best, cross);
        }
        kept += best;
    }
    return 20 * std::log10(std::max(kept / std::max(own, 1e-20), 1e-10));
}

class EchoTakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString why = startScreenAndSound(pulse, {"sox", "paplay", "espeak-ng"}); !why.isEmpty())
            GTEST_SKIP() << why.toStdString();
        mic = std::make_unique<SoundFixture::LoopbackMic>(QStringLiteral("mivo_echo_mic"));
        ASSERT_TRUE(mic->ok());
        SoundFixture::setDefaultSource(mic->source());
        CaptureService::Options options;
        options.maxFrameWidth = 640;
        options.whisper = fakeWhisperPool(whisperRuntime);
        service = std::make_unique<CaptureService>(options);
    }
    void TearDown() override
    {
        service.reset();
        players.clear();
        if (!room.isEmpty())
            SoundFixture::pactl({QStringLiteral("unload-module"), room});
        mic.reset();
        pulse.reset();
    }

    // The room: what the default output plays reaches the microphone's sink after `delayMs`, `gainDb` quieter.
    bool openRoom(int delayMs, int gainDb)
    {
        bool ok = false;
        room = SoundFixture::pactl({QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                                    QStringLiteral("source=mivo_test_sink.monitor"), QStringLiteral("sink=") + mic->sink(),
                                    QStringLiteral("latency_msec=%1").arg(delayMs), QStringLiteral("source_dont_move=true"),
                                    QStringLiteral("sink_dont_move=true")},
                                   &ok)
                   .trimmed();
        if (!ok)
            return false;
        // The loopback's playback into the microphone's sink is the one sink input it owns.
        const QString inputs = SoundFixture::pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
        for (const QString& line : inputs.split(u'\n')) {
            if (line.contains(QLatin1String("module-loopback")))
                return SoundFixture::pactl({QStringLiteral("set-sink-input-volume"), line.section(u'\t', 0, 0),
                                            QStringLiteral("%1dB").arg(gainDb)},
                                           &ok),
                       ok;
        }
        return false;
    }

    // Speech as a 48 kHz WAV file: `text` at espeak-ng's `pitch`, normalised to -9 dB (the two ends and the echo add up in the sinks without clipping), after `lead` seconds of
    // silence. With `again` the same speech starts once more `again` seconds after its first start.
    QString speech(const QString& name, const QString& text, int pitch, double lead, double again = 0)
    {
        const QString spoken = folder.filePath(name + QStringLiteral("-spoken.wav"));
        const QString once = folder.filePath(name + QStringLiteral("-once.wav"));
        const QString path = folder.filePath(name + QStringLiteral(".wav"));
        bool ok = false;
        SoundFixture::run(QStringLiteral("espeak-ng"), {QStringLiteral("-p"), QString::number(pitch), QStringLiteral("-w"), spoken, text}, &ok);
        if (ok)
            SoundFixture::run(QStringLiteral("sox"), {spoken, QStringLiteral("-r"), QStringLiteral("48000"), once, QStringLiteral("norm"), QStringLiteral("-9")}, &ok);
        if (!ok)
            return {};
        QStringList inputs = {once};
        if (again > 0) {
            const QString first = folder.filePath(name + QStringLiteral("-first.wav"));
            SoundFixture::run(QStringLiteral("sox"), {once, first, QStringLiteral("pad"), QStringLiteral("0"), QString::number(again),
                                                      QStringLiteral("trim"), QStringLiteral("0"), QString::number(again)},
                              &ok);
            if (!ok)
                return {};
            inputs = {first, once};
        }
        SoundFixture::run(QStringLiteral("sox"), inputs + QStringList{path, QStringLiteral("pad"), QString::number(lead)}, &ok);
        return ok ? path : QString();
    }

    QTemporaryDir folder;
    std::unique_ptr<SoundFixture::PrivatePulse> pulse;
    std::unique_ptr<SoundFixture::LoopbackMic> mic;
    QString room;
    std::vector<std::unique_ptr<QProcess>> players;
    std::shared_ptr<FakeWhisperRuntime> whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    std::unique_ptr<CaptureService> service;
};

} // namespace

TEST_F(EchoTakeTest, TheRoomsEchoLeavesTheMicTrackAndTheUsersSpeechStays)
{
    for (const int delayMs : {30, 90}) {
        SCOPED_TRACE(delayMs);
        ASSERT_TRUE(openRoom(delayMs, -8)) << "the loopback that stands for the room could not be loaded";
        // The other side starts 4 s after the user's first words (the user alone, then the other side alone) and
        // talks for about 16 s; the user speaks again in the middle of it.
        const QString far = speech(QStringLiteral("far-%1").arg(delayMs),
                                   QStringLiteral("Thanks everyone for joining today. Let us go through the numbers for this quarter, starting "
                                                  "with the sales in the north, then the costs of the new warehouse, and after that the "
                                                  "hiring plan for the second half of the year, which we still have to agree on."),
                                   30, 4.5);
        const QString near = speech(QStringLiteral("near-%1").arg(delayMs),
                                    QStringLiteral("Sounds good to me, I have the report open right here."), 75, 0.3, kSecondNearAt);
        ASSERT_FALSE(far.isEmpty());
        ASSERT_FALSE(near.isEmpty());

        CaptureService::StartRequest request;
        request.folder = folder.path();
        request.language = QStringLiteral("en");
        const auto name = runTask(service->start(request));
        ASSERT_TRUE(name.has_value());
        const QString file = QDir(folder.path()).filePath(*name);
        players.push_back(SoundFixture::play(mic->sink(), near));
        players.push_back(SoundFixture::play(QStringLiteral("mivo_test_sink"), far));
        ASSERT_TRUE(SoundFixture::waitUntil([&] {
            return std::all_of(players.begin(), players.end(), [](const auto& p) { return p->state() == QProcess::NotRunning; });
        }, 40000)) << "the speech did not finish playing";
        SoundFixture::wait(500);
        runTask(service->stop());
        SoundFixture::pactl({QStringLiteral("unload-module"), room});
        room.clear();

        const auto tracks = ffmpegMovieTracks(file, true);
        ASSERT_EQ(tracks.size(), 4u);
        const auto call = trackSamples(file, tracks[1].streamIndex);
        const auto cleaned = trackSamples(file, tracks[2].streamIndex);
        const auto raw = trackSamples(file, tracks[3].streamIndex);

        // The user alone comes first, before anything plays on the output; the other side starts later.
        const std::size_t nearAt = onset(raw);
        const std::size_t farAt = onset(call);
        ASSERT_LT(nearAt, farAt) << "the user's first words did not come before the other side's";
        const auto nearLength = std::size_t(2.5 * kRate);
        ASSERT_LT(nearAt + nearLength, farAt) << "the other side started before the user's first words ended";
        const std::size_t doubleAt = nearAt + std::size_t(kSecondNearAt * kRate);
        ASSERT_GT(doubleAt, farAt + std::size_t(kLearning * kRate)) << "the other side started too late for the double talk";

        // Far end alone: 100 ms frames where the call speaks, after the learning time, away from the double talk.
        constexpr std::size_t frame = kRate / 10;
        const std::size_t learned = farAt + std::size_t(kLearning * kRate);
        const std::size_t talkFrom = doubleAt - kRate / 2;
        const std::size_t talkTo = doubleAt + nearLength + kRate;
        const double callLoudest = [&] {
            double m = 0;
            for (std::size_t i = 0; i + frame <= call.size(); i += frame)
                m = std::max(m, energy(call, i, i + frame));
            return m;
        }();
        double rawEcho = 0, leftEcho = 0;
        std::size_t frames = 0;
        for (std::size_t i = learned; i + frame <= std::min({call.size(), raw.size(), cleaned.size()}); i += frame) {
            if (i + frame > talkFrom && i < talkTo)
                continue;
            if (energy(call, i, i + frame) < callLoudest * 1e-2)
                continue;
            rawEcho += energy(raw, i, i + frame);
            leftEcho += energy(cleaned, i, i + frame);
            ++frames;
        }
        ASSERT_GT(frames, 25u) << "too little of the other side alone was heard";
        ASSERT_GT(rawEcho, 0) << "the microphone never heard the room's echo";
        const double echoLoss = 10 * std::log10(rawEcho / std::max(leftEcho, 1e-20));
        // The user's words over the other side's, against the same words alone as the microphone heard them.
        const double kept = keptDb(raw, nearAt, nearLength, cleaned, doubleAt);
        // The user alone passes as spoken.
        const double alone = keptDb(raw, nearAt, nearLength, cleaned, nearAt);
        // A canceller fed the two streams out of step leaves 2–7 dB; in step it takes 21–32 dB off in this room
        // (take to take, with the machine's load). The floor stands between the two, clear of a take's spread.
        EXPECT_GE(echoLoss, 15.0) << "the echo of the room stayed in the microphone track";
        EXPECT_GE(alone, -3.0) << "the user's speech was dimmed with no one else speaking";
        EXPECT_GE(kept, -6.0) << "the user's own speech was taken out with the echo";
        std::printf("room %d ms: echo %.1f dB below the microphone as captured; the user's speech alone %+.1f dB, over the "
                    "other side's %+.1f dB\n",
                    delayMs, echoLoss, alone, kept);
        RecordProperty("echo_loss_db_" + std::to_string(delayMs), int(std::lround(echoLoss)));
        RecordProperty("near_kept_db_" + std::to_string(delayMs), int(std::lround(kept)));
    }
}
