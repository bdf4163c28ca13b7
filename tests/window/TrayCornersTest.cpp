// The tray panel's corners as the X server shows them: the built application on an X server and a session bus of
// this test's own, its panel opened through the tray item's Activate call, and the pixels read back from the
// screen. Without a compositor the corners are the panel's own colour (transparent pixels would be black); once
// xcompmgr runs they show what lies beneath (its grey root); when it ends they are filled again.
#include "platform/CompositorWatch.h"
#include "platform/PanelWindowing.h"
#include "platform/X11Session.h"
#include "platform/XcbReply.h"
#include "support/MivoLaunch.h"
#include "support/PrivateSessionBus.h"
#include "support/SpinUntil.h"
#include "window/MenuBarController.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/xcb.h>

namespace {

struct Rgb {
    int r = 0, g = 0, b = 0;
    [[nodiscard]] int darkest() const { return std::min({r, g, b}); }
    [[nodiscard]] int distance(const Rgb& o) const { return std::max({std::abs(r - o.r), std::abs(g - o.g), std::abs(b - o.b)}); }
};

// A process of the test's own, stopped with it.
struct Child {
    QProcess process;
    ~Child()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The first line the child writes on its standard output (Xvfb's display number, dbus-daemon's address).
    QByteArray firstLine()
    {
        while (!process.canReadLine() && process.waitForReadyRead(10000)) {
        }
        return process.readLine().trimmed();
    }
};

// An X server and a session bus for this test only, so no other test's windows, tray watcher or running Mivo
// meets this one.
struct PrivateDesktop {
    QTemporaryDir runtime;
    Child xvfb, bus;
    QByteArray display;
    QString busAddress;
    xcb_connection_t* x = nullptr;
    xcb_window_t root = 0;

    PrivateDesktop()
    {
        xvfb.process.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                    QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                    QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!xvfb.process.waitForStarted(5000))
            return;
        const QByteArray number = xvfb.firstLine();
        if (number.isEmpty())
            return;
        display = ":" + number;
        startPrivateSessionBus(bus.process, runtime, display);
        if (bus.process.waitForStarted(5000))
            busAddress = QString::fromLatin1(bus.firstLine());
        x = xcb_connect(display.constData(), nullptr);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            x = nullptr;
            return;
        }
        root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    }
    ~PrivateDesktop()
    {
        if (x)
            xcb_disconnect(x);
    }
    [[nodiscard]] bool ready() const { return x && !busAddress.isEmpty(); }

    // The screen's pixel at `(px, py)` as it is shown.
    Rgb pixel(int px, int py) const
    {
        XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
            x, xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(px), int16_t(py), 1, 1, ~0u), nullptr));
        if (!image || xcb_get_image_data_length(image.get()) < 4)
            return {-1, -1, -1};
        const uint8_t* p = xcb_get_image_data(image.get()); // BGRX on a 24-bit screen
        return {p[2], p[1], p[0]};
    }
    bool compositorRuns()
    {
        XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(std::strlen("_NET_WM_CM_S0")), "_NET_WM_CM_S0"), nullptr));
        if (!atom)
            return false;
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, atom->atom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }
};

bool startCompositor(Child& compositor, PrivateDesktop& desktop)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.display));
    compositor.process.setProcessEnvironment(env);
    compositor.process.start(QStringLiteral("xcompmgr"), {});
    return compositor.process.waitForStarted(5000) && spinUntil([&] { return desktop.compositorRuns(); }, 10000);
}

} // namespace

// The watch itself on the private server: no compositor, then xcompmgr's start and its end, each reported once,
// to the island panel's windowing as much as to a watch made after it on the same connection.
TEST(TrayCorners, TheCompositorWatchFollowsTheSelectionOwner)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        GTEST_SKIP() << "needs Xvfb and xcompmgr";
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.x) << "the private X server started";
    auto session = X11Session::open(desktop.display);
    ASSERT_NE(session, nullptr);
    X11PanelWindowing panel(session.get());
    std::vector<bool> panelReported;
    panel.onCompositingChanged = [&](bool on) { panelReported.push_back(on); };
    X11CompositorWatch watch(session.get());
    EXPECT_FALSE(watch.compositing());
    EXPECT_FALSE(panel.compositing());
    std::vector<bool> reported;
    QObject::connect(&watch, &CompositorWatch::changed, [&](bool on) { reported.push_back(on); });
    {
        Child compositor;
        ASSERT_TRUE(startCompositor(compositor, desktop));
        ASSERT_TRUE(spinUntil([&] { return watch.compositing() && panel.compositing(); }));
    }
    ASSERT_TRUE(spinUntil([&] { return !watch.compositing() && !panel.compositing(); }));
    EXPECT_EQ(reported, (std::vector<bool>{true, false}));
    EXPECT_EQ(panelReported, (std::vector<bool>{true, false}));
}

TEST(TrayCorners, ThePanelIsSquareOnItsColourWithoutACompositorAndRoundWithOne)
{
    if (!QFileInfo::exists(MivoLaunch::binary()))
        GTEST_SKIP() << "the Mivo executable is not built at " << MivoLaunch::binary().toStdString();
    for (const char* tool : {"Xvfb", "xcompmgr", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            GTEST_SKIP() << "needs " << tool;
    PrivateDesktop desktop;
    ASSERT_TRUE(desktop.ready()) << "the private X server and bus started";

    MivoLaunch launch;
    launch.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    launch.env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(desktop.display));
    launch.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), desktop.busAddress);
    Child app;
    app.process.setProcessEnvironment(launch.env);
    app.process.start(MivoLaunch::binary(), {});
    ASSERT_TRUE(app.process.waitForStarted(5000));
    ASSERT_TRUE(MivoLaunch::waitForText(launch.log, QStringLiteral("launch: main window drawn"), 30000)) << launch.logText().toStdString();

    // A click on the tray item, as a host reports it: at the top of the screen, right of the main window.
    QDBusConnection bus = QDBusConnection::connectToBus(desktop.busAddress, QStringLiteral("tray-corners"));
    ASSERT_TRUE(bus.isConnected());
    const QPoint at(1500, 12);
    QDBusMessage activate = QDBusMessage::createMethodCall(
        QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(app.process.processId()), QStringLiteral("/StatusNotifierItem"),
        QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"));
    activate << at.x() << at.y();
    ASSERT_TRUE(spinUntil([&] { return bus.call(activate, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage; }, 20000))
        << launch.logText().toStdString();

    // The panel's place is known before it is drawn; its frame's top left is the corner.
    const QRect frame = MenuBarController::place(QRect(at, QSize(1, 1)), QRect(0, 0, 1920, 1080), 300);
    const auto inside = [&] { return desktop.pixel(frame.x() + 180, frame.y() + 6); };
    ASSERT_TRUE(spinUntil([&] { return inside().darkest() > 200; }, 20000)) << "the panel is drawn (light) at its place";
    const Rgb panel = inside();
    const auto corner = [&] { return desktop.pixel(frame.x(), frame.y()); };
    EXPECT_GT(corner().darkest(), 150) << "without a compositor the corner is the panel's (was " << corner().r << ","
                                       << corner().g << "," << corner().b << ")";

    // A compositor starts while the panel is open: the corner shows what lies beneath.
    {
        Child compositor;
        ASSERT_TRUE(startCompositor(compositor, desktop));
        // Once the compositor has drawn the panel again: the corner is neither the panel's colour nor black
        // (xcompmgr fills the bare root with grey).
        EXPECT_TRUE(spinUntil([&] {
            const Rgb c = corner();
            return inside().darkest() > 200 && c.distance(panel) > 60 && c.darkest() > 40;
        }, 15000)) << "with a compositor the corner is transparent (is " << corner().r << "," << corner().g << "," << corner().b << ")";
    }
    // It ends: the corner is filled again.
    ASSERT_TRUE(spinUntil([&] { return !desktop.compositorRuns(); }));
    EXPECT_TRUE(spinUntil([&] { return corner().darkest() > 150 && inside().darkest() > 200; }, 15000))
        << "the compositor ended and the corner is the panel's again (is " << corner().r << "," << corner().g << "," << corner().b << ")";
}
