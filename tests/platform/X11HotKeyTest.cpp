#include "core/HotKeyCenter.h"
#include "base/Log.h"
#include "platform/GlobalKeyGrabber.h"
#include "platform/X11Session.h"
#include "X11TestClient.h"
#include "support/SpinUntil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {
using ID = HotKeyCenter::ID;

QStringList logMessages(const QString& path)
{
    Log::flush();
    QFile f(path);
    QStringList out;
    if (f.open(QIODevice::ReadOnly)) {
        for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            out << line.mid(14);
    }
    return out;
}
// Ctrl+Alt+P (prompter play) grabbed on the test server, counting its runs. A Mivo launched by another test on
// the same server may hold that key for a while (its own prompter shortcut), so the grab is tried until it is
// free. Pressed with xdotool, so the other tests' input waits (X11InputLock).
class GrabbedPrompterPlay : public ::testing::Test {
protected:
    void SetUp() override
    {
        MIVO_NEEDS_X11();
        MIVO_NEEDS_XDOTOOL();
        lock = std::make_unique<X11InputLock>();
        session = openSession();
        ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
        grabber = std::make_unique<X11KeyGrabber>(session.get());
        center = std::make_unique<HotKeyCenter>(grabber.get());
        ASSERT_TRUE(spinUntil([this] { return center->registerShortcut(KeyCombo{35, {6}}, ID::prompterPlay, [this] { ++fired; }); },
                              60000));
    }
    void TearDown() override
    {
        center.reset();
        grabber.reset();
        session.reset();
        lock.reset();
    }
    std::unique_ptr<X11InputLock> lock;
    std::unique_ptr<X11Session> session;
    std::unique_ptr<X11KeyGrabber> grabber;
    std::unique_ptr<HotKeyCenter> center;
    int fired = 0;
};
} // namespace

TEST_F(GrabbedPrompterPlay, PressedWithXdotoolRunsOnce)
{

    ASSERT_TRUE(xdotool({"key", "ctrl+alt+p"}));
    ASSERT_TRUE(x11WaitUntil([&] { return fired >= 1; }));
    x11WaitUntil([] { return false; }, 200); // a second run would arrive by now
    EXPECT_EQ(fired, 1);

    // Caps Lock and NumLock on: the same shortcut still works (the grab covers the lock variants).
    ASSERT_TRUE(xdotool({"key", "Caps_Lock", "ctrl+alt+p", "Caps_Lock"}));
    ASSERT_TRUE(x11WaitUntil([&] { return fired >= 2; }));
    ASSERT_TRUE(xdotool({"key", "Num_Lock", "ctrl+alt+p", "Num_Lock"}));
    ASSERT_TRUE(x11WaitUntil([&] { return fired >= 3; }));

    // Other modifiers or another key do nothing; after unregistering nothing fires.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+shift+p", "alt+p"}));
    x11WaitUntil([] { return false; }, 200);
    EXPECT_EQ(fired, 3);
    center->unregisterAll();
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+p"}));
    x11WaitUntil([] { return false; }, 200);
    EXPECT_EQ(fired, 3);
}

TEST_F(GrabbedPrompterPlay, AHeldShortcutActsOnce)
{

    // Pressed again and again without a release, as a held key repeats: one command.
    ASSERT_TRUE(xdotool({"keydown", "ctrl+alt+p", "keydown", "p", "keydown", "p"}));
    // And held long enough for the server's own auto-repeat to start.
    x11WaitUntil([] { return false; }, 1200);
    ASSERT_TRUE(xdotool({"keyup", "ctrl+alt+p"}));
    x11WaitUntil([] { return false; }, 200);
    EXPECT_EQ(fired, 1);

    // Released and pressed again: a new command.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+p"}));
    ASSERT_TRUE(x11WaitUntil([&] { return fired >= 2; }));
    x11WaitUntil([] { return false; }, 200);
    EXPECT_EQ(fired, 2);
}

TEST_F(GrabbedPrompterPlay, APressReadAlongWithAReplyIsNotLeftInTheQueue)
{

    // xdotool has finished: the press is on our socket. A synchronous request reads it into xcb's queue
    // before its reply, leaving the socket quiet.
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+p"}));
    (void)session->atom("MIVO_QUEUE_DRAIN_TEST");
    ASSERT_TRUE(x11WaitUntil([&] { return fired >= 1; }, 2000)) << "the press stayed in xcb's queue";
}

TEST(X11HotKeys, ShortcutHeldByAnotherClientIsReportedAsTaken)
{
    MIVO_NEEDS_X11();
    QTemporaryDir dir;
    const QString logPath = dir.filePath(QStringLiteral("test.log"));
    Log::setFilePathForTesting(logPath);
    X11TestClient other;
    ASSERT_TRUE(other.ok());
    auto session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();

    // The other client holds ⌃⌥⇧W on the root window, without any lock variant.
    const xcb_keycode_t w = other.keycode('w');
    const uint16_t mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT;
    xcb_grab_key(other.c(), 1, other.root(), mods, w, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    other.sync();

    X11KeyGrabber grabber(session.get());
    HotKeyCenter center(&grabber);
    EXPECT_FALSE(center.registerShortcut(KeyCombo{13, {4 | 2 | 8}}, ID::whiteboard, [] {}));
    EXPECT_FALSE(center.registered(ID::whiteboard));
    EXPECT_TRUE(logMessages(logPath).contains(QStringLiteral("hotkey Ctrl+Alt+Shift+W FAILED to register (X error 10)")))
        << logMessages(logPath).join('\n').toStdString();

    // The variants that did succeed were given back: a third client can take one of them.
    X11TestClient third;
    xcb_void_cookie_t cookie = xcb_grab_key_checked(third.c(), 1, third.root(), mods | XCB_MOD_MASK_LOCK, w,
                                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(third.c(), cookie);
    EXPECT_EQ(error, nullptr) << "a refused registration must not keep partial grabs";
    free(error);
    xcb_ungrab_key(third.c(), w, third.root(), mods | XCB_MOD_MASK_LOCK);
    third.sync();

    // Once the other client lets go, the same combination registers.
    xcb_ungrab_key(other.c(), w, other.root(), mods);
    other.sync();
    EXPECT_TRUE(center.registerShortcut(KeyCombo{13, {4 | 2 | 8}}, ID::whiteboard, [] {}));
}

TEST(X11HotKeys, UnknownKeyCodeIsRefusedWithAReason)
{
    MIVO_NEEDS_X11();
    auto session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    X11KeyGrabber grabber(session.get());
    const auto result = grabber.grab(1, 105, 2);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.reason, QStringLiteral("no X11 key for key code 105"));
}

TEST(X11HotKeys, WithoutADisplayShortcutsAreUnavailable)
{
    X11KeyGrabber grabber(nullptr);
    EXPECT_FALSE(grabber.available());
    const auto result = grabber.grab(1, 8, 2);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.reason.startsWith(QStringLiteral("shortcuts unavailable"))) << result.reason.toStdString();
}

TEST(X11HotKeyLayout, AShortcutIsGrabbedAgainWhenTheKeyboardLayoutChanges)
{
    MIVO_NEEDS_X11();
    MIVO_NEEDS_XDOTOOL();
    if (QStandardPaths::findExecutable(QStringLiteral("setxkbmap")).isEmpty())
        GTEST_SKIP() << "setxkbmap is not installed";
    X11InputLock lock;
    std::unique_ptr<X11Session> session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    X11KeyGrabber grabber(session.get());
    HotKeyCenter center(&grabber);
    int fired = 0;
    // Ctrl+Alt+Z: on a German layout Z and Y swap keys, so the grab must move to another key code.
    ASSERT_TRUE(center.registerShortcut(KeyCombo{6, {6}}, ID::prompterPlay, [&] { ++fired; }));
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+z"}));
    ASSERT_TRUE(x11WaitUntil([&] { return fired == 1; }));

    struct LayoutBack {
        ~LayoutBack() { QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
    } back;
    // Each layout: the change reaches the session as an event, so the press is repeated until the grab made
    // again answers it.
    auto firesAfterPresses = [&](int before) {
        return x11WaitUntil([&] {
            if (fired == before)
                xdotool({"key", "ctrl+alt+z"});
            return fired > before;
        }, 15000);
    };
    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("de")}), 0);
    EXPECT_TRUE(firesAfterPresses(fired)) << "the shortcut was lost with the German layout";
    const int onGerman = fired;
    ASSERT_TRUE(xdotool({"key", "ctrl+alt+y"})); // the key that carried Z before
    x11WaitUntil([] { return false; }, 200);
    EXPECT_EQ(fired, onGerman) << "the old key still holds the grab";

    ASSERT_EQ(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}), 0);
    EXPECT_TRUE(firesAfterPresses(fired)) << "the shortcut was lost going back to the US layout";
}
