// The screen of a Wayland desktop through its ScreenCast portal and PipeWire, on the headless desktop of
// `scripts/test-session --wayland` (sway with XWayland; the wlroots portal shares HEADLESS-1 without a chooser).
// A Wayland window fills the screen in one colour: the grab's frames show it, as does the movie of a take, where
// an X11 grab under XWayland would be black; the second share starts from the kept restore token. Skipped outside
// such a session (ctest runs this binary through that script).
#include "base/MonotonicClock.h"
#include "capture/CaptureService.h"
#include "capture/ClickSync.h"
#include "capture/SoundFixture.h"
#include "capture/TaskWait.h"
#include "doubles/FakeWhisper.h"
#include "platform/FfmpegFrames.h"
#include "platform/FfmpegMovieReader.h"
#include "platform/DesktopSession.h"
#include "platform/PortalScreen.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QThread>
#include <algorithm>
#include <array>
#include <cstdio>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// The red of the window the tests put on screen, and whether a BGRA pixel is near it.
constexpr const char* kWindowColour = "c81e1e";
bool looksRed(int b, int g, int r) { return r > 150 && g < 90 && b < 90; }

class WaylandScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("MIVO_TEST_WAYLAND") != QLatin1String("1"))
            GTEST_SKIP() << "not on the test session's Wayland desktop (scripts/test-session --wayland)";
        ASSERT_TRUE(DesktopSession::isWayland());
        // A Wayland terminal over the whole screen, in one colour, writing a dot in its corner every 0.2 s: the
        // screen keeps changing, so every share gets frames (wlroots casts only changes).
        window.setProgram(QStringLiteral("foot"));
        window.setArguments({QStringLiteral("--fullscreen"), QStringLiteral("--app-id=mivo-test-window"),
                             QStringLiteral("--override=colors.background=%1").arg(QLatin1String(kWindowColour)),
                             QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(windowScript())});
        window.start();
        ASSERT_TRUE(window.waitForStarted(10'000)) << "foot did not start";
        QThread::msleep(1500); // mapped and drawn
    }
    void TearDown() override
    {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
    }

    // What the terminal runs: what it draws after its first picture.
    [[nodiscard]] virtual const char* windowScript() const { return "while :; do printf .; sleep 0.2; done"; }

    QProcess window;
};

// The same window, drawn once and then still, as a slide or a paused call is.
class WaylandStillScreenTest : public WaylandScreenTest {
protected:
    [[nodiscard]] const char* windowScript() const override { return "sleep 600"; }
};

struct Received {
    std::mutex mutex;
    ScreenFrame last;
    std::atomic<int> frames{0};
    std::atomic<bool> failed{false};
};

// The centre pixel's channels (blue, green, red) of a BGRA frame.
std::array<int, 3> centre(const ScreenFrame& frame)
{
    const std::size_t at = std::size_t(frame.height / 2) * std::size_t(frame.stride) + std::size_t(frame.width / 2) * 4;
    return {frame.pixels[at], frame.pixels[at + 1], frame.pixels[at + 2]};
}

TEST_F(WaylandScreenTest, TheSharedScreenShowsTheWaylandWindowAndTheSecondShareUsesTheKeptToken)
{
    LogCapture log;
    PortalScreenSource screens;
    ASSERT_FALSE(screens.monitors().empty());
    std::string tokens[2];
    for (int share = 0; share < 2; ++share) {
        Received received;
        ScreenGrabOptions options;
        options.width = 640;
        options.height = 360;
        options.fps = 10;
        ScreenGrabCallbacks callbacks;
        callbacks.onFrame = [&](ScreenFrame&& frame) {
            std::lock_guard lock(received.mutex);
            received.last = std::move(frame);
            ++received.frames;
        };
        callbacks.onFailure = [&](const QString&) { received.failed = true; };
        const std::int64_t began = MonotonicClock::nowNs();
        std::optional<ScreenShare> shared;
        screens.share(options, [&](const ScreenShare& answer) { shared = answer; });
        ASSERT_TRUE(SoundFixture::waitUntil([&] { return shared.has_value(); }, 30'000)) << "share " << share + 1 << ": no answer";
        ASSERT_EQ(shared->outcome, ScreenShare::Outcome::shared) << "share " << share + 1 << ": " << shared->message.toStdString();
        std::unique_ptr<ScreenGrab> grab = screens.grab(options, callbacks);
        ASSERT_TRUE(SoundFixture::waitUntil([&] { return received.frames >= 3; }, 15'000))
            << "share " << share + 1 << ": " << received.frames << " frames";
        {
            std::lock_guard lock(received.mutex);
            ASSERT_EQ(received.last.width, 640);
            ASSERT_EQ(received.last.height, 360);
            const auto [b, g, r] = centre(received.last);
            EXPECT_TRUE(looksRed(b, g, r)) << "share " << share + 1 << ": the centre is " << r << "," << g << "," << b
                                           << " (red, green, blue), not the Wayland window";
            EXPECT_GE(received.last.ptsNs, began) << "the frames are not stamped on the monotonic clock";
            EXPECT_LE(received.last.ptsNs, MonotonicClock::nowNs());
        }
        EXPECT_FALSE(received.failed);
        grab.reset();
        tokens[share] = screens.restoreToken().toStdString();
        EXPECT_FALSE(tokens[share].empty()) << "no restore token kept after share " << share + 1;
    }
    const QStringList lines = log.messages();
    EXPECT_EQ(lines.filter(QStringLiteral("asking the desktop which screen to share")).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(lines.filter(QStringLiteral("sharing the screen the desktop was told before")).size(), 1)
        << "the second share did not start from the kept token";
}

// The call's sound stays in step with the portal's picture: a window in the corner (an X11 one, shown through
// XWayland like any other window of the desktop) flashes as a tone burst plays into the call, three times; the
// movie's sound may be at most 50 ms from its picture, beyond what the frames' spacing leaves unknown.
TEST_F(WaylandScreenTest, TheCallsSoundIsInStepWithThePortalsPicture)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server in this session";
    clicksync::FlashWindow flash;
    ASSERT_TRUE(flash.ok()) << "no flash window through XWayland";
    clicksync::ClickTone call(QStringLiteral("mivo_test_sink"), 1000);
    ASSERT_TRUE(call.ok());
    auto whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    CaptureService::Options options;
    options.maxFrameWidth = 640;
    options.whisper = fakeWhisperPool(whisperRuntime);
    CaptureService service(options);
    bool heardCall = false;
    service.onAudio = [&](const CapturedAudio&, AudioFeed::Source type) { heardCall = heardCall || type == AudioFeed::Source::audio; };
    QTemporaryDir folder;
    CaptureService::StartRequest request;
    request.folder = folder.path();
    const auto name = runTask(service.start(request));
    ASSERT_TRUE(name.has_value());
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return heardCall; }, 10000)) << "the take did not hear the call";
    // The call is heard before the movie begins: the movie starts at the portal's first frame, which a loaded
    // machine delivers late, and a click before it is in neither the picture nor the sound. The first click waits
    // for a picture in the movie that shows the flash window dark.
    ASSERT_TRUE(SoundFixture::waitUntil([&] {
        const QImage picture = service.lastPicture();
        return service.pieceStarted() && !picture.isNull() && clicksync::flashLevel(picture) < clicksync::kFlashDark;
    }, 15000)) << "the movie has no picture of the dark flash window";
    const auto taken = [&] { return service.lastPicture(); };
    std::vector<clicksync::Click> clicks;
    for (int gap : {300, 900, 500}) {
        SoundFixture::wait(gap);
        std::string why;
        const auto done = clicksync::click(flash, {&call}, 400, 300, taken, 5000, &why);
        ASSERT_TRUE(done) << "the click could not be planned: " << why;
        clicks.push_back(*done);
    }
    SoundFixture::wait(400);
    runTask(service.stop());
    const QString file = QDir(folder.path()).filePath(*name);
    const auto flashes = clicksync::flashesIn(file);
    ASSERT_EQ(flashes.size(), clicks.size()) << "the picture does not show every flash: " << clicksync::describe(flashes, clicks);
    const auto tracks = ffmpegMovieTracks(file);
    ASSERT_GE(tracks.size(), 2u);
    const auto bursts = clicksync::burstsIn(file, tracks[1].streamIndex);
    const auto offsets = clicksync::offsets(flashes, bursts, clicks);
    ASSERT_EQ(offsets.size(), clicks.size()) << "the call's track misses bursts";
    // By the middle one of the three: a loaded machine now and then shows or plays one click off its moment.
    std::vector<std::pair<double, double>> beyond; // (offset beyond what is not known, offset)
    for (std::size_t k = 0; k < clicks.size(); ++k) {
        const double unknown = (flashes[k].seen - flashes[k].before) / 2;
        beyond.emplace_back(std::max(0.0, std::fabs(offsets[k]) - unknown), offsets[k]);
    }
    std::sort(beyond.begin(), beyond.end());
    std::printf("call sound against the portal's picture: %.0f, %.0f, %.0f ms\n", offsets[0] * 1000, offsets[1] * 1000, offsets[2] * 1000);
    EXPECT_LE(beyond[1].first, 0.05) << "the sound is " << beyond[1].second * 1000 << " ms from the picture";
}

// A take on this desktop: the movie's picture is the Wayland window, with the call's sound beside it.
TEST_F(WaylandScreenTest, ATakesMovieShowsTheWaylandWindow)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        GTEST_SKIP() << "no sound server in this session";
    auto whisperRuntime = std::make_shared<FakeWhisperRuntime>();
    CaptureService::Options options;
    options.maxFrameWidth = 640;
    options.whisper = fakeWhisperPool(whisperRuntime);
    CaptureService service(options);
    QTemporaryDir folder;
    CaptureService::StartRequest request;
    request.folder = folder.path();
    const auto name = runTask(service.start(request));
    ASSERT_TRUE(name.has_value());
    const QString tone = SoundFixture::toneFile(folder.path(), 3, 440);
    ASSERT_FALSE(tone.isEmpty());
    QProcess player;
    player.start(QStringLiteral("paplay"), {tone});
    SoundFixture::waitUntil([] { return false; }, 3000);
    player.waitForFinished(10'000);
    runTask(service.stop());
    const QString movie = QDir(folder.path()).filePath(*name);
    ASSERT_TRUE(QFileInfo::exists(movie));

    FfmpegFrames frames(movie);
    EXPECT_GT(frames.duration(), 2.0);
    const QImage picture = frames.frame(1.0, QSize(320, 180)).image;
    ASSERT_FALSE(picture.isNull());
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
    EXPECT_TRUE(looksRed(middle.blue(), middle.green(), middle.red()))
        << "the movie's picture is " << middle.red() << "," << middle.green() << "," << middle.blue() << ", not the Wayland window";
}

// A screen that does not change sends its picture once, when the stream starts, before the take's grab is handed
// the stream: that picture still begins the take, stamped once the grab runs, and the share that waited for it
// answered through the event loop.
TEST_F(WaylandStillScreenTest, TheTakeBeginsWithThePictureTheStreamShowedBeforeTheGrab)
{
    PortalScreenSource screens;
    ScreenGrabOptions options;
    options.width = 640;
    options.height = 360;
    options.fps = 10;
    int turns = 0;
    QTimer turning;
    QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
    turning.start(10);
    std::optional<ScreenShare> shared;
    screens.share(options, [&](const ScreenShare& answer) { shared = answer; });
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return shared.has_value(); }, 30'000)) << "no answer to the share";
    ASSERT_EQ(shared->outcome, ScreenShare::Outcome::shared) << shared->message.toStdString();
    EXPECT_GT(turns, 0) << "the event loop stood still while the share waited";
    SoundFixture::wait(500); // the still screen sends nothing more meanwhile

    Received received;
    std::int64_t firstPts = 0;
    ScreenGrabCallbacks callbacks;
    callbacks.onFrame = [&](ScreenFrame&& frame) {
        std::lock_guard lock(received.mutex);
        if (received.frames == 0)
            firstPts = frame.ptsNs;
        received.last = std::move(frame);
        ++received.frames;
    };
    const std::int64_t grabbed = MonotonicClock::nowNs();
    std::unique_ptr<ScreenGrab> grab = screens.grab(options, callbacks);
    // Well before the once-a-second repeat of a still picture could stand in for it.
    ASSERT_TRUE(SoundFixture::waitUntil([&] { return received.frames >= 1; }, 5'000)) << "the take has no picture of the still screen";
    std::lock_guard lock(received.mutex);
    EXPECT_GE(firstPts, grabbed) << "the first frame carries the moment it was sent, before the take's grab";
    ASSERT_EQ(received.last.width, 640);
    const auto [b, g, r] = centre(received.last);
    EXPECT_TRUE(looksRed(b, g, r)) << "the centre is " << r << "," << g << "," << b << " (red, green, blue)";
}

} // namespace
