// The island in the real application on the test session's X server, with a compositing manager (xcompmgr) and
// without: a pretend call (a recording client that claims to be Zoom, the call-detection tests' path) shows the
// island window at the top centre of the screen; a click beside the island's live area reaches a window beneath
// (a helper X client counts it); the pointer over it opens it; Escape folds it again.
#include "platform/UserDefaults.h"
#include "platform/XcbReply.h"
#include "preferences/Settings.h"
#include "support/MivoLaunch.h"
#include "support/SessionCompositor.h"
#include "support/X11InputLock.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRect>
#include <QThread>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

namespace {

// Waits in real time (the application runs on its own clock) until `ready` holds.
template <typename F>
bool waitFor(F ready, int ms = 20'000)
{
    QElapsedTimer clock;
    clock.start();
    while (!ready()) {
        if (clock.elapsed() > ms)
            return false;
        QThread::msleep(50);
    }
    return true;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(10'000) && p.exitCode() == 0;
}

// A plain X client: one override-redirect window along the top of the screen that counts the clicks it gets.
struct ClickCounter {
    ClickCounter()
    {
        c = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(c))
            return;
        screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        window = xcb_generate_id(c);
        const uint32_t values[] = {screen->white_pixel, 1, XCB_EVENT_MASK_BUTTON_PRESS};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels, 440, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        xcb_map_window(c, window);
        xcb_flush(c);
    }
    ~ClickCounter()
    {
        if (c)
            xcb_disconnect(c);
    }
    int clicks()
    {
        while (XcbReply<xcb_generic_event_t> e{xcb_poll_for_event(c)})
            if ((e->response_type & 0x7f) == XCB_BUTTON_PRESS)
                ++count;
        return count;
    }
    // The top-level window named `name` (its WM_NAME), or 0.
    xcb_window_t find(const char* name)
    {
        XcbReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr));
        if (!tree)
            return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            xcb_icccm_get_text_property_reply_t text{};
            if (!xcb_icccm_get_wm_name_reply(c, xcb_icccm_get_wm_name(c, children[i]), &text, nullptr))
                continue;
            const bool match = QByteArray(text.name, int(text.name_len)) == name;
            xcb_icccm_get_text_property_reply_wipe(&text);
            if (match) {
                XcbReply<xcb_get_window_attributes_reply_t> a(
                    xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr));
                if (a && a->map_state == XCB_MAP_STATE_VIEWABLE)
                    return children[i];
            }
        }
        return 0;
    }
    QRect geometry(xcb_window_t w)
    {
        XcbReply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr));
        XcbReply<xcb_translate_coordinates_reply_t> t(
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, w, screen->root, 0, 0), nullptr));
        return g && t ? QRect(t->dst_x, t->dst_y, g->width, g->height) : QRect();
    }
    // The window's input shape, as one bounding rectangle.
    QRect inputShape(xcb_window_t w)
    {
        XcbReply<xcb_shape_get_rectangles_reply_t> r(
            xcb_shape_get_rectangles_reply(c, xcb_shape_get_rectangles(c, w, XCB_SHAPE_SK_INPUT), nullptr));
        if (!r)
            return {};
        QRect all;
        const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(r.get());
        for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(r.get()); ++i)
            all |= QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
        return all;
    }
    xcb_connection_t* c = nullptr;
    xcb_screen_t* screen = nullptr;
    xcb_window_t window = 0;
    int count = 0;
};

} // namespace

TEST(IslandDesktop, ACallShowsTheIslandAtTheTopCentreClicksBesideItPassAndEscapeFoldsIt)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() || !QFile::exists(MivoLaunch::binary()))
        GTEST_SKIP() << "needs the session's X server, parec, xdotool and the built application";
    for (const bool composited : {true, false}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited && !SessionCompositor::installed())
            continue;
        X11InputLock lock;
        ClickCounter helper;
        ASSERT_TRUE(helper.screen) << "no X connection";
        SessionCompositor compositor;
        if (composited)
            ASSERT_TRUE(compositor.start(helper.c, 10'000)) << "xcompmgr did not come up";
        else
            ASSERT_FALSE(SessionCompositor::runs(helper.c)) << "another compositor runs on the session's display";

        MivoLaunch launch;
        launch.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        Settings settings;
        settings.autoRecordMeetings = false;
        settings.hasCompletedOnboarding = true;
        {
            FileUserDefaults defaults(launch.home.filePath(QStringLiteral("XDG_CONFIG_HOME/example.mivo.mac.conf")));
            defaults.setValue(QStringLiteral("mivo.settings"), settings.encode());
        }
        QProcess mivo;
        mivo.setProcessEnvironment(launch.env);
        mivo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mivo.setStandardOutputFile(QProcess::nullDevice());
        mivo.start(MivoLaunch::binary(), {});
        ASSERT_TRUE(mivo.waitForStarted());
        ASSERT_TRUE(MivoLaunch::waitForText(launch.log, QStringLiteral("launch — "), 30'000)) << launch.logText().toStdString();

        QProcess call;
        QProcessEnvironment callEnv = QProcessEnvironment::systemEnvironment();
        callEnv.insert(QStringLiteral("PULSE_PROP"), QStringLiteral("application.process.binary=zoom"));
        call.setProcessEnvironment(callEnv);
        call.setStandardOutputFile(QProcess::nullDevice());
        call.start(QStringLiteral("parec"), {});
        ASSERT_TRUE(call.waitForStarted());

        xcb_window_t island = 0;
        ASSERT_TRUE(waitFor([&] { return (island = helper.find("Island")) != 0; })) << launch.logText().toStdString();
        const int width = helper.screen->width_in_pixels;
        EXPECT_EQ(helper.geometry(island), QRect((width - 608) / 2, 0, 608, 420));
        // Collapsed (with the call's notice at first, then without): a small live area at the top centre.
        ASSERT_TRUE(waitFor([&] {
            const QRect live = helper.inputShape(island);
            return live.width() == 208 && live.height() == 28;
        })) << "input shape " << helper.inputShape(island).width() << "×" << helper.inputShape(island).height();
        EXPECT_EQ(launch.logText().contains(QStringLiteral("no compositing manager runs")), !composited);

        // A click in the panel but beside the island (and right of the main window) reaches the window beneath.
        const int before = helper.clicks();
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(width / 2 + 270),
                                                    QStringLiteral("300"), QStringLiteral("click"), QStringLiteral("1")}));
        EXPECT_TRUE(waitFor([&] { return helper.clicks() > before; }, 5000)) << "the click did not pass through";

        // The pointer over it opens it; Escape folds it.
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(width / 2), QStringLiteral("10")}));
        EXPECT_TRUE(waitFor([&] { return helper.inputShape(island).width() == 588; }, 5000)) << "it did not open";
        ASSERT_TRUE(run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Escape")}));
        EXPECT_TRUE(waitFor([&] { return helper.inputShape(island).width() == 208; }, 5000)) << "Escape did not fold it";
        EXPECT_TRUE(MivoLaunch::waitForText(launch.log, QStringLiteral("island: folded by Escape"), 5000));

        call.terminate();
        call.waitForFinished(5000);
        mivo.terminate();
        EXPECT_TRUE(mivo.waitForFinished(30'000));
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("5"), QStringLiteral("900")});
        if (composited) {
            compositor.process.terminate();
            compositor.process.waitForFinished(5000);
        }
    }
}
