// The X11 layer against the session's Xvfb: monitors, window lists and grabs; and the frame-size rule.
#include "capture/SoundFixture.h"
#include "platform/X11Screen.h"
#include "base/MivoError.h"
#include "support/X11InputLock.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// A macro and not a helper function, because GTEST_SKIP returns from the function it stands in and
// has to leave the test body itself. The do/while wrapper lets it be used as one statement.
#define REQUIRE_X()                                                                                                    \
    do {                                                                                                               \
        if (const QString why = SoundFixture::displayMissing(); !why.isEmpty())                                        \
            GTEST_SKIP() << why.toStdString();                                                                         \
        if (!X11ScreenSource::available())                                                                             \
            GTEST_SKIP() << "the X server does not answer";                                                            \
    } while (0)

// Each side is multiplied by the scale; a width above 3024 then shrinks both sides by one factor,
// and odd results drop to the even number below. For 5120x2880 at scale 1 the factor is 3024/5120
// = 0.590625, the height becomes 1701 and ends as 1700. A zero width gives 0x0 although the height
// is 1080.
TEST(CaptureSize, ScalesDownToTheWidestFrameAndEvenSides)
{
    struct Case {
        double w, h, scale;
        int width, height;
    } cases[] = {
        {1512, 982, 2, 3024, 1964}, // exactly the widest
        {1920, 1080, 2, 3024, 1700}, // factor 0.7875; 1701 rounds down to even
        {1920, 1080, 1, 1920, 1080}, // small enough: unchanged
        {1365, 767, 1, 1364, 766},   // odd sides become even
        {5120, 2880, 1, 3024, 1700},
        {0, 1080, 1, 0, 0},
    };
    for (const auto& c : cases) {
        const auto size = captureSize(c.w, c.h, c.scale);
        EXPECT_EQ(size.width, c.width) << c.w << "x" << c.h << "@" << c.scale;
        EXPECT_EQ(size.height, c.height) << c.w << "x" << c.h << "@" << c.scale;
    }
}

TEST(X11Screen, TheSessionMonitorIsListedAndMain)
{
    REQUIRE_X();
    X11ScreenSource source;
    const auto monitors = source.monitors();
    ASSERT_FALSE(monitors.empty());
    // Tied to a display of exactly 1920x1080; a server started with another screen size fails
    // here. The monitor listed first must also be the main one.
    EXPECT_EQ(monitors.front().width, 1920);
    EXPECT_EQ(monitors.front().height, 1080);
    EXPECT_FALSE(monitors.front().name.isEmpty());
    EXPECT_EQ(source.mainMonitor(), monitors.front().id);
}

TEST(X11Screen, GrabsFramesOfTheAskedSizeInOrder)
{
    REQUIRE_X();
    X11ScreenSource source;
    const auto main = source.mainMonitor();
    ASSERT_TRUE(main.has_value());
    // Guards the counter, the flags and the last timestamp, since frames may be delivered on
    // another thread. Each flag is only ever and-ed, so one bad frame leaves it false to the end.
    std::mutex mutex;
    int frames = 0;
    bool sized = true;
    bool ordered = true;
    bool opaque = true;
    std::int64_t last = 0;
    ScreenGrabOptions options;
    options.monitor = *main;
    options.width = 960; // scaled by half
    options.height = 540;
    auto grab = source.grab(options, {[&](ScreenFrame&& frame) {
                                          std::lock_guard guard(mutex);
                                          ++frames;
                                          // Rows must be packed without padding: 960 pixels of 4
                                          // bytes make a stride of 3840, and 540 rows make 2073600
                                          // bytes.
                                          sized = sized && frame.width == 960 && frame.height == 540 && frame.stride == 960 * 4
                                              && frame.pixels.size() == std::size_t(960 * 540 * 4);
                                          // Timestamps must strictly rise; as last starts at 0,
                                          // the first one must be above zero too.
                                          ordered = ordered && frame.ptsNs > last;
                                          // Looks at the fourth byte of the first pixel only, as a
                                          // sample for the frame.
                                          opaque = opaque && frame.pixels[3] == 0xff;
                                          last = frame.ptsNs;
                                      },
                                      {}});
    ASSERT_TRUE(SoundFixture::waitUntil([&] { std::lock_guard g(mutex); return frames >= 10; }, 5000));
    // The grab ends before the mutex is taken. With the lock held, a reset that waits for a
    // running callback would deadlock, as that callback waits for the same mutex.
    grab.reset();
    std::lock_guard guard(mutex);
    EXPECT_TRUE(sized);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(opaque);
}

TEST(X11Screen, AMonitorThatIsNotConnectedIsNotGrabbed)
{
    REQUIRE_X();
    X11ScreenSource source;
    ScreenGrabOptions options;
    options.monitor = 0xdeadbeef;
    // The refusal has to come out of grab() itself as an exception, so empty callbacks are enough
    // here.
    EXPECT_THROW((void)source.grab(options, {}), MivoError);
}

// A window of this process, mapped with its _NET_WM_PID, shows up in the list with its geometry.
TEST(X11Screen, ListsAMappedWindowWithItsProcess)
{
    REQUIRE_X();
    X11InputLock lock; // the window covers a part of the screen the screen grab's test reads
    xcb_connection_t* c = nullptr;
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected, so each failed try is released before the next. After five tries the last one
    // is left for the check below.
    for (int attempt = 0; attempt < 5 && (!c || xcb_connection_has_error(c)); ++attempt) {
        if (c)
            xcb_disconnect(c);
        c = xcb_connect(nullptr, nullptr);
    }
    ASSERT_FALSE(xcb_connection_has_error(c));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 1100, 200, 640, 480, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, 0, nullptr);
    const char* name = "_NET_WM_PID";
    // The 0 is only_if_exists: the server creates the atom if no client has named it yet, so the
    // reply carries a usable atom on a fresh server.
    auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const std::uint32_t pid = std::uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, reply->atom, XCB_ATOM_CARDINAL, 32, 1, &pid);
    free(reply);
    xcb_map_window(c, window);
    // xcb buffers requests, and the source looks from outside this connection; unflushed, the
    // window might not exist yet for it.
    xcb_flush(c);

    X11ScreenSource source;
    std::optional<ScreenWindow> found;
    SoundFixture::waitUntil([&] {
        for (const auto& w : source.windows())
            if (w.id == window)
                found = w;
        return found.has_value();
    }, 3000);
    // The window and connection are given up before the first assertion on the result, because a
    // failing ASSERT returns at once and would leave them behind.
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->pid, std::int32_t(getpid()));
    EXPECT_TRUE(found->normal);
    EXPECT_EQ(found->width, 640);
    EXPECT_EQ(found->height, 480);
    EXPECT_EQ(found->x, 1100);
}

} // namespace
