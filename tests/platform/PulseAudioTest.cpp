// The PulseAudio layer against the session's server: devices, record streams, moves, kills and the watch.
#include "capture/SoundFixture.h"
#include "platform/PulseAudio.h"
#include "base/MivoError.h"

#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

namespace {

#define REQUIRE_PULSE()                                                                                                \
    do {                                                                                                               \
        if (const QString why = SoundFixture::pulseMissing(); !why.isEmpty())                                          \
            GTEST_SKIP() << why.toStdString();                                                                         \
    } while (0)

struct Meter {
    std::mutex mutex;
    std::size_t frames = 0;
    float peak = 0;
    std::int64_t lastPts = 0;
    bool ordered = true;
    std::atomic<int> failures{0};
    QString reason;

    AudioRecordCallbacks callbacks()
    {
        return {[this](AudioBlock&& block) {
                    std::lock_guard guard(mutex);
                    frames += block.frames();
                    for (float s : block.samples)
                        peak = std::max(peak, std::fabs(s));
                    if (block.ptsNs < lastPts)
                        ordered = false;
                    lastPts = block.ptsNs;
                },
                [this](const QString& why) {
                    std::lock_guard guard(mutex);
                    reason = why;
                    ++failures;
                }};
    }
    float peakNow()
    {
        std::lock_guard guard(mutex);
        return peak;
    }
};

TEST(PulseAudio, DefaultDevicesOfTheSession)
{
    REQUIRE_PULSE();
    PulseAudioServer server;
    const auto input = server.defaultInput();
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->uid, QStringLiteral("mivo_test_source"));
    EXPECT_FALSE(input->name.isEmpty());
    EXPECT_EQ(server.callAudioSource(), QStringLiteral("mivo_test_sink.monitor"));
}

TEST(PulseAudio, RecordsWhatThePlaybackPlaysAndFollowsAMove)
{
    REQUIRE_PULSE();
    QTemporaryDir dir;
    const QString tone = SoundFixture::toneFile(dir.path(), 3, 440);
    if (tone.isEmpty())
        GTEST_SKIP() << "sox is not installed";
    SoundFixture::LoopbackMic other(QStringLiteral("mivo_platform_other"));
    ASSERT_TRUE(other.ok());

    PulseAudioServer server;
    Meter meter;
    AudioRecordOptions options;
    options.source = QStringLiteral("mivo_test_source"); // a null source: silence
    options.channels = 1;
    auto record = server.record(options, meter.callbacks());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { std::lock_guard g(meter.mutex); return meter.frames > 4800; }, 5000));
    EXPECT_EQ(meter.peakNow(), 0.0f);

    record->moveTo(other.source());
    auto player = SoundFixture::play(other.sink(), tone);
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return meter.peakNow() > 0.1f; }, 5000)) << "no sound after the move";
    std::lock_guard guard(meter.mutex);
    EXPECT_TRUE(meter.ordered);
    EXPECT_EQ(meter.failures.load(), 0);
}

TEST(PulseAudio, AKilledStreamReportsItsFailureOnce)
{
    REQUIRE_PULSE();
    PulseAudioServer server;
    Meter meter;
    auto record = server.record({}, meter.callbacks());
    ASSERT_TRUE(SoundFixture::killSourceOutput(record->index()));
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return meter.failures.load() > 0; }, 5000));
    SoundFixture::waitUntil([] { return false; }, 200);
    EXPECT_EQ(meter.failures.load(), 1);
}

TEST(PulseAudio, RecordingANonexistentSourceFailsClearly)
{
    REQUIRE_PULSE();
    PulseAudioServer server;
    Meter meter;
    AudioRecordOptions options;
    options.source = QStringLiteral("no_such_source_here");
    try {
        auto record = server.record(options, meter.callbacks());
        FAIL() << "recorded a source that does not exist";
    } catch (const MivoError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("Couldn't record from the sound server: "))) << error.what();
    }
}

TEST(PulseAudio, TheWatchHearsADefaultSourceChange)
{
    REQUIRE_PULSE();
    SoundFixture::PrivatePulse pulse; // the defaults change: on a server of this test alone
    ASSERT_TRUE(pulse.ready()) << pulse.why().toStdString();
    SoundFixture::LoopbackMic other(QStringLiteral("mivo_platform_watch"));
    ASSERT_TRUE(other.ok());
    PulseAudioServer server;
    int calls = 0;
    auto watch = server.watchServer([&] { ++calls; });
    ASSERT_NE(watch, nullptr);
    SoundFixture::setDefaultSource(other.source());
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return calls > 0; }, 5000));
    EXPECT_EQ(server.defaultInput()->uid, other.source());
    watch.reset();
    const int before = calls;
    SoundFixture::setDefaultSource(QStringLiteral("mivo_test_source"));
    SoundFixture::waitUntil([] { return false; }, 300);
    EXPECT_EQ(calls, before) << "a dropped watch was still called";
}

} // namespace

namespace {

// Stamps of recorded audio keep to the monotonic clock (the clock screen frames carry): a block never ends much
// after the moment it arrives, nor long before it. (Monitors only: PulseAudio's null source, asked for low latency,
// hands over more frames than real time, which no stamping can keep in step.)
TEST(PulseAudio, StampsKeepToTheClock)
{
    REQUIRE_PULSE();
    SoundFixture::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.why().toStdString();
    SoundFixture::LoopbackMic mic(QStringLiteral("mivo_platform_stamps"));
    ASSERT_TRUE(mic.ok());
    PulseAudioServer server;
    for (const QString& source : {mic.source(), server.callAudioSource()}) {
        std::mutex mutex;
        double ahead = -1e9, behind = 1e9; // block end − arrival, seconds
        int blocks = 0;
        auto record = server.record({source, 48000, 1, 20, QStringLiteral("stamps")},
                                    {[&](AudioBlock&& block) {
                                         timespec ts{};
                                         clock_gettime(CLOCK_MONOTONIC, &ts);
                                         const std::int64_t now = std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
                                         const std::int64_t end = block.ptsNs + std::int64_t(block.frames()) * 1'000'000'000 / block.rate;
                                         std::lock_guard guard(mutex);
                                         if (++blocks < 10)
                                             return; // the first blocks bring the server's buffer
                                         ahead = std::max(ahead, double(end - now) / 1e9);
                                         behind = std::min(behind, double(end - now) / 1e9);
                                     },
                                     {}});
        SoundFixture::waitUntil([] { return false; }, 3000);
        std::lock_guard g(mutex);
        EXPECT_GT(blocks, 20) << source.toStdString();
        EXPECT_LE(ahead, 0.005) << source.toStdString() << ": a block stamped to end after it arrived";
        // A null sink renders in large blocks: its monitor's samples arrive up to its block time after they played.
        EXPECT_GE(behind, -2.5) << source.toStdString() << ": stamps lag the clock";
    }
}

} // namespace

namespace {

// The loop's time-outs for one scope, put back at its end.
class Timeouts {
public:
    Timeouts(int answerMs, int retryMs) : m_answerMs(PulseLoop::answerTimeoutMs()), m_retryMs(PulseLoop::retryPauseMs())
    {
        PulseLoop::setTimeouts(answerMs, retryMs);
    }
    ~Timeouts() { PulseLoop::setTimeouts(m_answerMs, m_retryMs); }
    Timeouts(const Timeouts&) = delete;
    Timeouts& operator=(const Timeouts&) = delete;

private:
    int m_answerMs;
    int m_retryMs;
};

std::size_t framesOf(Meter& meter)
{
    std::lock_guard guard(meter.mutex);
    return meter.frames;
}

AudioRecordOptions silentSource()
{
    AudioRecordOptions options;
    options.source = QStringLiteral("mivo_test_source"); // a null source: data flows, silence
    options.channels = 1;
    return options;
}

// A device query whose answer comes after the time-out (the server held still for the query's time-out, then let
// go) fails, but the server is alive and the recording beside it keeps its sound; queries work again once the
// server has answered.
TEST(PulseAudioStall, ALateAnswerLeavesALiveRecordingRunning)
{
    REQUIRE_PULSE();
    SoundFixture::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.why().toStdString();
    PulseAudioServer server;
    Meter meter;
    auto record = server.record(silentSource(), meter.callbacks());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return framesOf(meter) > 4800; }, 5000));
    {
        // A time-out of zero alone is a race: a quick server's answer can be read before the alarm rings.
        Timeouts impatient(300, 60000);
        pulse.freeze();
        const bool answered = server.defaultInput().has_value();
        pulse.thaw();
        // Whether the loop still counts as stalled here is a race: the late answer and the probe's may already
        // have come back.
        EXPECT_FALSE(answered) << "a held server answered";
    }
    // Past the trial the stall brings (a second at least): the stream still delivers, and never failed.
    SoundFixture::wait(2000);
    const std::size_t before = framesOf(meter);
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return framesOf(meter) > before + 24000; }, 5000)) << "the sound stopped";
    EXPECT_EQ(meter.failures.load(), 0) << meter.reason.toStdString();
    EXPECT_FALSE(PulseLoop::stalled()) << "the server answered the probe, the stall is over";
    const auto input = server.defaultInput();
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->uid, QStringLiteral("mivo_test_source"));
}

// A server that hangs holds no caller past the time-out, refuses the next at once, and ends the recording (its
// sound no longer flows); once it runs again a new connection is made.
TEST(PulseAudioStall, AHungServerEndsTheRecordingAndHoldsNoCaller)
{
    REQUIRE_PULSE();
    SoundFixture::PrivatePulse pulse;
    ASSERT_TRUE(pulse.ready()) << pulse.why().toStdString();
    Timeouts timeouts(3000, 4000);
    PulseAudioServer server;
    Meter meter;
    auto record = server.record(silentSource(), meter.callbacks());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return framesOf(meter) > 4800; }, 5000));

    pulse.freeze();
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(server.defaultInput().has_value());
    EXPECT_LT(clock.elapsed(), 20000) << "held past the time-out";
    EXPECT_TRUE(PulseLoop::stalled());
    clock.restart();
    EXPECT_FALSE(server.defaultInput().has_value());
    EXPECT_LT(clock.elapsed(), 1500) << "a second caller waited the time-out again";
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return meter.failures.load() > 0; }, 15000)) << "the hung stream was kept";
    EXPECT_EQ(meter.failures.load(), 1);

    pulse.thaw();
    record.reset();
    EXPECT_TRUE(SoundFixture::waitUntil([&] { return server.defaultInput().has_value(); }, 20000));
    EXPECT_FALSE(PulseLoop::stalled());
}

} // namespace
