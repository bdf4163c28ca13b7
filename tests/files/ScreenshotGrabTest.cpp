// The screen grab behind screenshots, on the X server with Qt's own windows on it (run with the xcb platform):
// the still holds what other programs show, and none of our windows, which are back afterwards.
#include "core/WindowCoordinator.h"
#include "platform/ScreenStill.h"
#include "platform/X11Session.h"
#include "support/SpinUntil.h"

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
    // Away from the top left where other tests' windows open, the island's top centre and the bottom-right
    // corner where the capture tests flash.
    const QRect area(1300, 300, 320, 200);
    const xcb_window_t foreign = mapForeignWindow(x, area);
    PlainWindow window;
    window.setFlags(Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    window.setGeometry(QRect(area.topLeft() + QPoint(60, 40), QSize(160, 100)));
    window.show();
    X11ScreenStill grabber(&x);
    // Both are on screen before the grab: ours is drawn over the other program's window.
    ASSERT_TRUE(spinUntil([&] {
        const QImage now = grabber.grab(area);
        return !now.isNull() && count(now, [](QColor c) { return near(c, ours); }) > 50 &&
               count(now, [](QColor c) { return near(c, QColor::fromRgb(otherProgram)); }) > 50;
    }, 15000));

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

    xcb_destroy_window(x.connection(), foreign);
    xcb_flush(x.connection());
}
