// The echo remover over the real canceller: chunking and hold-back, the times of the cleaned pieces, the echo of a
// synthetic room taken out while the near end survives, the headphone rule over the sound server's properties, and
// the output check that follows the device no more often than every 5 s — also against the test session's own
// PulseAudio server with null sinks that carry a Bluetooth or USB device's properties.
#include "capture/EchoRemover.h"
#include "capture/LiveEcho.h"
#include "capture/MovieFixtures.h"
#include "capture/SoundFixture.h"

#include <mivo_echo.h>

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

EchoRemover::Options onSpeakers()
{
    EchoRemover::Options options;
    options.headphones = [] { return false; };
    return options;
}

std::vector<float> ramp(std::size_t n, float from = 0)
{
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i)
        out[i] = from + float(i) * 1e-6f;
    return out;
}

double energy(const float* samples, std::size_t count)
{
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return sum / double(std::max<std::size_t>(count, 1));
}

// A voice-like far end: noise shaped into a few bands and switched on and off like syllables.
std::vector<float> babble(std::size_t n, int rate, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.f, 1.f);
    std::vector<float> out(n);
    float low = 0, band = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float x = noise(random);
        low += 0.08f * (x - low);
        band = 0.9f * band + 0.1f * (x - low);
        const double t = double(i) / rate;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 3.3 * t);
        out[i] = float((2.0 * low + band) * 0.25 * envelope);
    }
    return out;
}

// `far` through a room: `delayMs` of delay and a decaying response of about 0.3 s.
std::vector<float> room(const std::vector<float>& far, int rate, int delayMs)
{
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.f, 1.f);
    const std::size_t taps = std::size_t(rate * 3 / 10);
    std::vector<float> response(taps);
    for (std::size_t i = 0; i < taps; ++i)
        response[i] = float(noise(random) * std::exp(-6.9 * double(i) / double(taps)) * 0.02);
    response[0] = 0.5f;
    const std::size_t delay = std::size_t(rate * delayMs / 1000);
    std::vector<float> out(far.size(), 0.f);
    for (std::size_t i = delay; i < far.size(); ++i) {
        double sum = 0;
        const std::size_t at = i - delay;
        const std::size_t n = std::min(taps, at + 1);
        for (std::size_t k = 0; k < n; k += 4) // a sparse response: quick to compute, still a room to the canceller
            sum += double(response[k]) * far[at - k];
        out[i] = float(sum);
    }
    return out;
}

} // namespace

TEST(EchoRemover, ChunksAndHoldFollowTheRate)
{
    for (const auto& [rate, frame, hold] : {std::tuple{48000, 480, 2880}, std::tuple{16000, 160, 960}}) {
        const auto remover = EchoRemover::make(rate, onSpeakers());
        ASSERT_TRUE(remover) << rate;
        EXPECT_EQ(remover->frame(), frame);
        EXPECT_EQ(remover->hold(), hold);
        EXPECT_TRUE(remover->cancelling());
    }
    EXPECT_FALSE(EchoRemover::make(44100, onSpeakers())) << "the canceller takes 8, 16, 32 or 48 kHz only";
    EXPECT_FALSE(EchoRemover::make(0, onSpeakers()));
}

TEST(EchoRemover, TheMicIsHeldBackAndTheCallHandedOverInWholeChunks)
{
    const auto remover = EchoRemover::make(48000, onSpeakers());
    ASSERT_TRUE(remover);
    EXPECT_TRUE(remover->cleaned(ramp(3359)).empty()) << "one short of hold + frame";
    EXPECT_EQ(remover->waitingMic(), 3359u);
    EXPECT_EQ(remover->cleaned(ramp(1)).size(), 480u);
    EXPECT_EQ(remover->waitingMic(), 2880u);

    remover->heard(ramp(1000));
    EXPECT_EQ(remover->waitingCall(), 40u);
    remover->heard(ramp(440));
    EXPECT_EQ(remover->waitingCall(), 0u);
    EXPECT_TRUE(remover->working());
}

TEST(EchoRemover, CleanedPiecesCarryTheTimesOfTheirInput)
{
    const auto remover = EchoRemover::make(48000, onSpeakers());
    ASSERT_TRUE(remover);
    const auto first = ramp(480);
    EXPECT_TRUE(remover->cleaned(first.data(), first.size(), 10.0).empty());
    const auto second = ramp(4800);
    const auto pieces = remover->cleaned(second.data(), second.size(), 10.01);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].samples.size(), 480u);
    EXPECT_DOUBLE_EQ(pieces[0].start, 10.0);
    EXPECT_EQ(pieces[1].samples.size(), 1920u);
    EXPECT_DOUBLE_EQ(pieces[1].start, 10.01);
    ASSERT_EQ(remover->micTimes().size(), 1u);
    EXPECT_NEAR(remover->micTimes().front().first, 10.05, 1e-9);
    EXPECT_EQ(remover->micTimes().front().second, 2880u);
}

TEST(EchoRemover, TakesTheRoomsEchoOutAndKeepsTheNearEnd)
{
    const int rate = 16000;
    const std::size_t n = std::size_t(rate) * 8;
    const auto far = babble(n, rate, 3);
    const auto echo = room(far, rate, 60);
    const auto near = babble(n, rate, 99);
    // Single talk for 6 s, then the near end speaks over the echo.
    std::vector<float> mic(n);
    for (std::size_t i = 0; i < n; ++i)
        mic[i] = echo[i] + (i >= std::size_t(rate) * 6 ? near[i] : 0.f);

    const auto remover = EchoRemover::make(rate, onSpeakers());
    ASSERT_TRUE(remover);
    std::vector<float> out;
    for (std::size_t s = 0; s + 160 <= n; s += 160) {
        remover->heard(far.data() + s, 160);
        const auto cleaned = remover->cleaned(mic.data() + s, 160);
        out.insert(out.end(), cleaned.begin(), cleaned.end());
    }
    ASSERT_EQ(out.size(), n - std::size_t(remover->hold()));
    // Output sample i is input sample i (the hold delays the output, not the signal).
    const std::size_t from = std::size_t(rate) * 3, to = std::size_t(rate) * 6;
    const double erle = 10 * std::log10(energy(mic.data() + from, to - from) / std::max(1e-12, energy(out.data() + from, to - from)));
    EXPECT_GT(erle, 15.0) << "echo return loss enhancement in single talk";
    const std::size_t talk = std::size_t(rate) * 6, end = out.size();
    const double change = 10 * std::log10(energy(out.data() + talk, end - talk) / energy(near.data() + talk, end - talk));
    EXPECT_GT(change, -10.0) << "the near end's level in double talk";
    EXPECT_TRUE(remover->working());
}

// The user's speech over the other side's is what the cleaned microphone is kept for: in double talk, after the
// canceller has converged, it stays within 6 dB of its level as spoken, at either rate the remover runs at.
TEST(EchoRemover, TheNearEndKeepsItsLevelWithin6DecibelsInDoubleTalk)
{
    for (const int rate : {16000, 48000}) {
        SCOPED_TRACE(rate);
        const std::size_t n = std::size_t(rate) * 16;
        const std::size_t chunk = std::size_t(rate / 100);
        const auto far = babble(n, rate, 5);
        const auto echo = room(far, rate, 80);
        const auto near = babble(n, rate, 77);
        // The near end speaks in the second half of every 4 s.
        const auto talking = [rate](std::size_t i) { return std::fmod(double(i) / rate, 4.0) >= 2.0; };
        std::vector<float> mic(n);
        for (std::size_t i = 0; i < n; ++i)
            mic[i] = echo[i] + (talking(i) ? near[i] : 0.f);
        const auto remover = EchoRemover::make(rate, onSpeakers());
        ASSERT_TRUE(remover);
        std::vector<float> out;
        for (std::size_t s = 0; s + chunk <= n; s += chunk) {
            remover->heard(far.data() + s, chunk);
            const auto cleaned = remover->cleaned(mic.data() + s, chunk);
            out.insert(out.end(), cleaned.begin(), cleaned.end());
        }
        double spoken = 0, kept = 0;
        for (std::size_t i = std::size_t(rate) * 4; i < out.size(); ++i) {
            if (talking(i)) {
                spoken += double(near[i]) * near[i];
                kept += double(out[i]) * out[i];
            }
        }
        const double change = 10 * std::log10(kept / spoken);
        EXPECT_GT(change, -6.0) << "the near end's level in double talk";
        EXPECT_LT(change, 6.0) << "the near end's level in double talk";
        EXPECT_TRUE(remover->working());
    }
}

TEST(EchoRemover, HeadphonesByTheSoundServersProperties)
{
    struct Case {
        const char* name;
        OutputDevice device;
        bool headphones;
    } cases[] = {
        {"bluetooth headphones", {"bluez_sink.1", "WH-1000XM4", "bluetooth", "headphone", "", ""}, true},
        {"bluetooth, no name", {"bluez_sink.2", "", "bluetooth", "", "", ""}, true},
        {"bluetooth JBL", {"bluez_sink.3", "JBL Flip 5", "bluetooth", "", "", ""}, false},
        {"bluetooth Sonos", {"bluez_sink.4", "Sonos Roam", "bluetooth", "", "", ""}, false},
        {"bluetooth says speaker", {"bluez_sink.5", "Kitchen", "bluetooth", "speaker", "", ""}, false},
        {"built-in headphone jack", {"alsa_output.pci", "Built-in Audio", "pci", "internal", "analog-output-headphones", "Headphones"}, true},
        {"built-in speakers", {"alsa_output.pci", "Built-in Audio", "pci", "internal", "analog-output-speaker", "Speakers"}, false},
        {"USB Jabra", {"alsa_output.usb", "Jabra Evolve 75", "usb", "", "", ""}, true},
        {"USB headset by form factor", {"alsa_output.usb", "Sennheiser SC 165", "usb", "headset", "", ""}, true},
        {"USB audio interface", {"alsa_output.usb", "Scarlett 2i2 USB", "usb", "", "", ""}, false},
        {"HDMI display", {"alsa_output.pci.hdmi", "HDA Intel HDMI", "pci", "", "hdmi-output-0", "HDMI / DisplayPort"}, false},
        {"null sink", {"mivo_test_sink", "Null Output", "", "", "", ""}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EchoRemover::isHeadphones(c.device), c.headphones) << c.name;
    EXPECT_FALSE(EchoRemover::isHeadphones(std::nullopt)) << "no device, no server: keep cancelling";
    EXPECT_TRUE(EchoRemover::isSpeaker(QStringLiteral("Bose SoundLink Mini")));
    EXPECT_FALSE(EchoRemover::isSpeaker(QStringLiteral("AirPods Pro")));
}

TEST(EchoRemover, TheOutputIsCheckedAtMostEvery5SecondsWhileTheMicFlows)
{
    bool headphones = true;
    int checks = 0;
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    EchoRemover::Options options;
    options.headphones = [&] {
        ++checks;
        return headphones;
    };
    options.clock = [&] { return now; };
    const auto remover = EchoRemover::make(16000, options);
    ASSERT_TRUE(remover);
    EXPECT_EQ(checks, 1) << "checked at creation";
    EXPECT_FALSE(remover->cancelling());

    headphones = false;
    now += std::chrono::seconds(4);
    (void)remover->cleaned(ramp(160));
    EXPECT_EQ(checks, 1);
    EXPECT_FALSE(remover->cancelling());
    now += std::chrono::seconds(2);
    remover->heard(ramp(160)); // the far end alone checks nothing
    EXPECT_EQ(checks, 1);
    (void)remover->cleaned(ramp(160));
    EXPECT_EQ(checks, 2);
    EXPECT_TRUE(remover->cancelling());
    // Still processing while not cancelling: the hold and the chunks run the same.
    EXPECT_EQ(remover->waitingMic(), 320u);
}

TEST(EchoRemover, FollowsTheDefaultSinkOfTheSoundServer)
{
    if (const QString why = SoundFixture::pulseMissing(); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    SoundFixture::PrivatePulse pulse; // the default sink changes: on a server of this test alone
    ASSERT_TRUE(pulse.ready()) << pulse.why().toStdString();
    bool ok = false;
    const QString before = SoundFixture::pactl({QStringLiteral("get-default-sink")}, &ok).trimmed();
    ASSERT_TRUE(ok);
    struct Sink {
        const char* name;
        const char* properties;
        bool headphones;
    } sinks[] = {
        {"mivo_echo_bt_phones", "device.bus=bluetooth device.form_factor=headphone device.description=WH-1000XM4", true},
        {"mivo_echo_bt_speaker", "device.bus=bluetooth device.description=JBL_Flip_5", false},
        {"mivo_echo_usb_headset", "device.bus=usb device.description=Jabra_Evolve_75", true},
        {"mivo_echo_usb_interface", "device.bus=usb device.description=Scarlett_2i2", false},
    };
    for (const auto& sink : sinks) {
        const QString module = SoundFixture::pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                                    QStringLiteral("sink_name=") + QString::fromLatin1(sink.name),
                                                    QStringLiteral("sink_properties=\"%1\"").arg(QString::fromLatin1(sink.properties))},
                                                   &ok)
                                   .trimmed();
        ASSERT_TRUE(ok) << sink.name;
        SoundFixture::pactl({QStringLiteral("set-default-sink"), QString::fromLatin1(sink.name)});
        const auto device = defaultOutputDevice();
        ASSERT_TRUE(device) << sink.name;
        EXPECT_EQ(device->name, QString::fromLatin1(sink.name));
        EXPECT_EQ(EchoRemover::outputIsHeadphones(), sink.headphones) << sink.name;
        const auto remover = EchoRemover::make(48000);
        ASSERT_TRUE(remover);
        EXPECT_EQ(remover->cancelling(), !sink.headphones) << sink.name;
        SoundFixture::pactl({QStringLiteral("unload-module"), module});
    }
    if (!before.isEmpty())
        SoundFixture::pactl({QStringLiteral("set-default-sink"), before});
}

TEST(LiveEcho, CleansCapturedBlocksInto48kMonoPiecesStampedLikeTheirInput)
{
    const auto echo = LiveEcho::make(onSpeakers());
    ASSERT_TRUE(echo);
    EXPECT_TRUE(echo->removesEcho());
    // 20 ms stereo call blocks and 20 ms mono mic blocks at 48 kHz, 1 s of each.
    const MediaTime start = 5 * kNanosPerSecond;
    std::vector<CapturedAudio> out;
    for (int i = 0; i < 50; ++i) {
        std::vector<float> call(960 * 2, 0.01f);
        std::vector<float> mic(960, 0.02f);
        const MediaTime pts = start + MediaTime(i) * 20'000'000;
        echo->heard({call.data(), 960, 2, 48000, pts});
        for (auto& block : echo->cleaned({mic.data(), 960, 1, 48000, pts}))
            out.push_back(std::move(block));
    }
    ASSERT_FALSE(out.empty());
    std::size_t total = 0;
    MediaTime expected = start;
    for (const auto& block : out) {
        EXPECT_EQ(block.channels, 1);
        EXPECT_EQ(block.rate, 48000);
        EXPECT_NEAR(double(block.ptsNs), double(expected), 1000.0) << "pieces follow each other without gap";
        expected = block.ptsNs + MediaTime(block.frames()) * kNanosPerSecond / 48000;
        total += block.samples.size();
    }
    EXPECT_EQ(total, 48000u - 2880u) << "everything but the held 60 ms";
    // A block at another rate and channel count is converted first.
    std::vector<float> wide(441 * 2, 0.0f);
    echo->heard({wide.data(), 441, 2, 44100, start + kNanosPerSecond});
    EXPECT_LT(echo->remover().waitingCall(), 480u) << "less than one chunk of the far end waits";
}

// A busy machine hands the call audio over in bursts, up to 150 ms after the microphone of the same moment: the
// canceller must still get each end's samples of one moment together, or it learns a room that keeps moving and
// leaves the echo in. The blocks carry their stamps, as the record streams stamp them.
TEST(LiveEcho, CallAudioHandedOverInLateBurstsIsStillTakenOutOfTheMic)
{
    const int rate = LiveEcho::kRate;
    const std::size_t n = std::size_t(rate) * 10;
    const auto far = babble(n, rate, 8);
    const auto mic = room(far, rate, 40);
    const auto echo = LiveEcho::make(onSpeakers());
    ASSERT_TRUE(echo);
    const MediaTime start = 7 * kNanosPerSecond;
    const std::size_t block = 480, burst = 7200; // 10 ms of microphone at a time; 150 ms of call audio at a time
    std::vector<float> out;
    std::size_t farSent = 0;
    for (std::size_t s = 0; s + block <= n; s += block) {
        const MediaTime pts = start + MediaTime(s) * kNanosPerSecond / rate;
        for (auto& piece : echo->cleaned({mic.data() + s, int(block), 1, rate, pts}))
            out.insert(out.end(), piece.samples.begin(), piece.samples.end());
        // The call audio of a whole burst arrives once the microphone has run past its end.
        if (s + block >= farSent + burst && farSent + burst <= n) {
            std::vector<float> stereo(burst * 2);
            for (std::size_t i = 0; i < burst; ++i)
                stereo[2 * i] = stereo[2 * i + 1] = far[farSent + i];
            echo->heard({stereo.data(), int(burst), 2, rate, start + MediaTime(farSent) * kNanosPerSecond / rate});
            farSent += burst;
        }
    }
    ASSERT_GT(out.size(), std::size_t(rate) * 8);
    const std::size_t from = std::size_t(rate) * 3, to = std::size_t(rate) * 8;
    const double erle = 10 * std::log10(energy(mic.data() + from, to - from) / std::max(1e-12, energy(out.data() + from, to - from)));
    EXPECT_GT(erle, 20.0) << "the echo stayed in when the call audio came late";
    EXPECT_LT(echo->waitingMic(), std::size_t(rate) / 5 + LiveEcho::kChunk) << "the microphone waits at most 200 ms for its call audio";
}

// A stream's timeline against its stamps: the wander of a few milliseconds from block to block leaves it where it
// is; a jump beyond 50 ms moves it at once (a gap forward, a repeat back); a clock that drifts is followed in small
// steps; a stamp seconds away starts it again.
TEST(LiveEcho, ATimelineFollowsItsStampsOnlyOnAverageOrAtAJump)
{
    struct Case {
        const char* name;
        std::vector<MediaTime> offsets; // each 10 ms block's stamp minus where the block lies by count, in ms
        std::int64_t moved;             // in samples, over all blocks
        bool restarted;                 // at the last block
    };
    const std::vector<Case> cases = {
        {"wander of +-10 ms", {0, 10, -10, 9, -9, 10, 0, -10, 10, -10}, 0, false},
        {"a gap of 80 ms", {0, 0, 0, 80}, 80 * 48, false},
        {"a repeat of 60 ms", {0, 0, -60}, -60 * 48, false},
        {"stamps 3 s on", {0, 0, 3000}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LiveEcho::Timeline line;
        std::int64_t moved = 0;
        bool restarted = false;
        for (std::size_t i = 0; i < c.offsets.size(); ++i) {
            const MediaTime pts = kNanosPerSecond + MediaTime(i) * 10'000'000 + c.offsets[i] * 1'000'000;
            moved += line.place(pts, 480, restarted);
            if (i == 0)
                EXPECT_TRUE(restarted) << "the first block sets the timeline";
        }
        EXPECT_EQ(moved, c.moved);
        EXPECT_EQ(restarted, c.restarted);
    }
    // A clock 0.1 % slow, over 40 s of 10 ms blocks (40 ms in all): the timeline follows in steps, a few
    // milliseconds behind.
    LiveEcho::Timeline line;
    bool restarted = false;
    int steps = 0;
    for (int i = 0; i < 4000; ++i) {
        const MediaTime pts = kNanosPerSecond + MediaTime(i) * 10'010'000;
        steps += line.place(pts, 480, restarted) != 0 ? 1 : 0;
    }
    EXPECT_GE(steps, 5);
    EXPECT_NEAR(double(line.time()), double(kNanosPerSecond + 4000 * 10'010'000LL), 6e6);
}

namespace {

// A canceller that scrambles every near-end chunk and then refuses it, as a processor that rejects its chunks.
int refuseCapture(mivo_echo*, float* chunk)
{
    for (int i = 0; i < 160; ++i)
        chunk[i] = 99.f;
    return -11; // stream parameter not set
}
int refuseRender(mivo_echo*, const float*) { return -8; } // bad data length
int warnCapture(mivo_echo* handle, float* chunk)
{
    (void)mivo_echo_capture(handle, chunk);
    return -13; // a parameter out of range: processed anyway
}
// Whether the first cleaned samples (of 1600 taken in at 16 kHz each way) are the microphone as captured.
bool handsOnAsCaptured(EchoRemover& remover)
{
    const auto input = ramp(1600, 0.1f);
    remover.heard(input);
    return remover.cleaned(input) == std::vector<float>(input.begin(), input.begin() + 640);
}
int divergingCapture(mivo_echo* handle, float* chunk)
{
    (void)mivo_echo_capture(handle, chunk);
    chunk[3] = std::numeric_limits<float>::quiet_NaN();
    return 0;
}

} // namespace

TEST(EchoRemover, ARefusingCancellerIsLoggedOnceAndTheMicGoesOnAsCaptured)
{
    moviefixtures::LogLines log;
    EchoRemover::Options options = onSpeakers();
    options.capture = refuseCapture;
    options.render = refuseRender;
    const auto remover = EchoRemover::make(16000, options);
    ASSERT_TRUE(remover);
    EXPECT_TRUE(handsOnAsCaptured(*remover)) << "a refused chunk is handed on as captured";
    const auto input = ramp(1600, 0.1f);
    (void)remover->cleaned(input);
    remover->heard(input);
    EXPECT_FALSE(remover->working());
    EXPECT_EQ(log.with(QStringLiteral("echo: the canceller refused a chunk of the mic (status -11) — echo removal is not working")).size(), 1);
    EXPECT_EQ(log.with(QStringLiteral("echo: the canceller refused a chunk of the call audio (status -8) — echo removal is not working")).size(), 1);

    EchoRemover::Options warned = onSpeakers();
    warned.capture = warnCapture;
    const auto warning = EchoRemover::make(16000, warned);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->cleaned(input).size(), 640u);
    EXPECT_TRUE(warning->working()) << "a warning is no failure";
    EXPECT_EQ(log.with(QStringLiteral("echo: the canceller refused a chunk of the mic (status -13) — processed anyway")).size(), 1);
}

TEST(EchoRemover, ACancellerThatGivesOutNoNumbersStartsOverAndItsChunkGoesOnAsCaptured)
{
    moviefixtures::LogLines log;
    EchoRemover::Options options = onSpeakers();
    options.capture = divergingCapture;
    const auto remover = EchoRemover::make(16000, options);
    ASSERT_TRUE(remover);
    EXPECT_TRUE(handsOnAsCaptured(*remover));
    EXPECT_EQ(remover->restarts(), 4);
    EXPECT_TRUE(remover->working()) << "a fresh canceller goes on working";
    EXPECT_EQ(log.with(QStringLiteral("echo: the canceller's output was not numbers")).size(), 1);

    // Broadband noise at 16 kHz, which makes the library's filter diverge: every sample out is a number, and the
    // echo still comes down.
    const auto real = EchoRemover::make(16000, onSpeakers());
    ASSERT_TRUE(real);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.f, 0.1f);
    const std::size_t total = 10 * 16000, delay = 640;
    std::vector<float> call(total), mic(total, 0.f);
    for (std::size_t i = 0; i < total; ++i) {
        call[i] = noise(random);
        if (i >= delay)
            mic[i] = 0.5f * call[i - delay];
    }
    std::vector<float> cleaned;
    for (std::size_t at = 0; at < total; at += 1600) {
        real->heard(call.data() + at, 1600);
        const auto piece = real->cleaned(mic.data() + at, 1600);
        cleaned.insert(cleaned.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(cleaned.size(), total - 960);
    EXPECT_TRUE(std::all_of(cleaned.begin(), cleaned.end(), [](float v) { return std::isfinite(v); }));
    const std::size_t from = total - 4 * 16000;
    EXPECT_LT(energy(cleaned.data() + from, cleaned.size() - from), energy(mic.data() + from, cleaned.size() - from));
    RecordProperty("restarts", real->restarts());
}
