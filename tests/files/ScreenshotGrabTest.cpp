// The screen grab behind screenshots, on the X server with Qt's own windows on it (run with the xcb platform),
// without a compositor and with one: the still holds what other programs show, and none of our windows, which
// are back afterwards.
#include "core/WindowCoordinator.h"
#include "platform/ScreenStill.h"
#include "platform/X11Session.h"
#include "support/SessionCompositor.h"
#include "support/SpinUntil.h"
#include "support/X11InputLock.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

constexpr QRgb otherProgram = 0xFF2040A0; // a plain window of someone else's, in blue
const QColor ours(230, 20, 200);           // our window, in magenta

class PlainWindow : public QRasterWindow {
protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), ours); }
};

// A window of another client on the shared X connection (not a Qt window, so nothing of ours hides it), mapped
// by the time this returns. Qt's window comes over another connection, and the server takes the two connections'
// requests in no set order: without the round trip ours could be mapped first, and stay under this one.
xcb_window_t mapForeignWindow(X11Session& x, const QRect& rect)
{
    xcb_connection_t* c = x.connection();
    const xcb_window_t window = xcb_generate_id(c);
    const uint32_t values[] = {otherProgram & 0xFFFFFF, 1};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, x.root(), int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
                      uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    xcb_map_window(c, window);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return window;
}

int count(const QImage& image, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

bool near(QColor a, QColor b) { return std::abs(a.red() - b.red()) < 12 && std::abs(a.green() - b.green()) < 12 && std::abs(a.blue() - b.blue()) < 12; }

} // namespace

TEST(ScreenshotGrab, HoldsTheScreenAndNoneOfOurWindows)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !X11Session::shared())
        GTEST_SKIP() << "needs the X server through the xcb platform";
    X11Session& x = *X11Session::shared();
    // With a compositor our windows turn transparent for the grab; without one they are hidden. The compositor's
    // case comes first: after the other one in the same process it passes even when the opacity is left in Qt's
    // buffer (something of the hidden and shown window sends it along).
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited && !SessionCompositor::installed())
            continue;
        // The screen is shared: other tests' windows (the island test's over the whole top) and its compositor.
        X11InputLock lock;
        SessionCompositor compositor;
        if (composited)
            ASSERT_TRUE(compositor.start(x.connection())) << "xcompmgr did not come up";
        else
            ASSERT_FALSE(SessionCompositor::runs(x.connection())) << "another compositor runs on the session's display";
        // Away from the top left where other tests' windows open, the island's top centre and the bottom-right
        // corner where the capture tests flash.
        const QRect area(1300, 300, 320, 200);
        const xcb_window_t foreign = mapForeignWindow(x, area);
        PlainWindow window;
        window.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
        window.setGeometry(QRect(area.topLeft() + QPoint(60, 40), QSize(160, 100)));
        window.show();
        X11ScreenStill grabber(&x);
        // Both are on screen: ours is drawn over the other program's window.
        const auto bothShow = [&] {
            const QImage now = grabber.grab(area);
            return !now.isNull() && count(now, [](QColor c) { return near(c, ours); }) > 50 &&
                   count(now, [](QColor c) { return near(c, QColor::fromRgb(otherProgram)); }) > 50;
        };
        ASSERT_TRUE(spinUntil(bothShow, 15000));

        WindowCoordinator coordinator;
        QImage still;
        bool done = false;
        coordinator.captureScreen(area, [&](const QImage& image) {
            still = image;
            done = true;
        });
        ASSERT_TRUE(spinUntil([&] { return done; }, 15000));
        ASSERT_FALSE(still.isNull());
        EXPECT_EQ(still.size(), area.size());
        EXPECT_EQ(count(still, [](QColor c) { return near(c, ours); }), 0) << "our window is in the still";
        // Where our window was, the other program's pixels show.
        const QPoint underOurs = QPoint(60 + 80, 40 + 50);
        EXPECT_TRUE(near(still.pixelColor(underOurs), QColor::fromRgb(otherProgram))) << qPrintable(still.pixelColor(underOurs).name());
        EXPECT_TRUE(window.isVisible()) << "our window comes back after the grab";
        EXPECT_TRUE(spinUntil(bothShow, 15000)) << "our window is not on screen again after the grab";

        xcb_destroy_window(x.connection(), foreign);
        xcb_flush(x.connection());
    }
}
