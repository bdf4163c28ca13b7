/*
 * Tests pasting, front-window tracking and held-modifier detection against a live X server. The
 * code under test works through one session connection, while a separate client plays the other
 * side: the window that gets Ctrl+V, or the window manager that writes properties on the root
 * window. In the modifier test xdotool presses the keys instead. Every test takes the input lock
 * before it opens its session, because keyboard state, focus and root properties belong to the
 * whole server and not to one connection.
 */
#include "services/Paster.h"
#include "platform/ActiveWindows.h"
#include "platform/Clipboard.h"
#include "platform/KeyPoster.h"
#include "platform/X11Session.h"
#include "X11TestClient.h"

#include <gtest/gtest.h>

TEST(X11Paste, PasteLandsInTheFrontWindow)
{
    MIVO_NEEDS_X11();
    X11InputLock lock;
    auto session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    if (!session->hasXTest())
        GTEST_SKIP() << "the X server has no XTest extension";

    // The receiving application: a window with the keyboard focus that, on Ctrl+V, asks for the clipboard.
    X11TestClient target;
    ASSERT_TRUE(target.ok());
    PasteTarget receiver(target, "Paste target");

    X11KeyPoster keys(session.get());
    X11Clipboard clipboard(session.get());
    X11ActiveWindows windows(session.get());
    Paster paster(keys, clipboard, &windows);
    std::optional<Paster::PasteOutcome> outcome;
    const QString text = QStringLiteral("https://meet.example/abc-defg-hij ✓");
    paster.pasteIntoFrontmostApp(text, [&](Paster::PasteOutcome o) { outcome = o; });

    // The receiving window lives in this same test, so the wait's condition calls pump() on each
    // round; without it nobody would handle the target's events and the text could not arrive.
    ASSERT_TRUE(x11WaitUntil([&] { return receiver.pump(); })) << "the window never received its paste";
    EXPECT_EQ(receiver.received, text);
    EXPECT_EQ(receiver.pastes, 1);
    // The optional stays empty until the paster's callback has run, so this check also guards the
    // dereference below it.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Paster::PasteOutcome::Kind::pasted);
    const auto front = windows.front();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->name, QStringLiteral("Paste target"));
    EXPECT_FALSE(keys.modifiersHeld()) << "Control is released after the paste";
}

TEST(X11ActiveWindows, FrontWindowAndItsChangesFromEwmh)
{
    MIVO_NEEDS_X11();
    X11InputLock lock; // the root's front-window property is shared with the paste test
    X11TestClient wm;
    ASSERT_TRUE(wm.ok());
    auto session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    X11ActiveWindows windows(session.get());

    const xcb_window_t a = wm.window("Editor", 0);
    const xcb_window_t b = wm.window("Browser", 0);
    wm.setCardinal(a, "_NET_WM_PID", XCB_ATOM_CARDINAL, 4242);
    std::vector<QString> seen;
    const int token = windows.addListener([&](const std::optional<ActiveWindows::Window>& front) {
        seen.push_back(front ? front->name : QStringLiteral("none"));
    });
    wm.setCardinal(wm.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, a);
    ASSERT_TRUE(x11WaitUntil([&] { return !seen.empty(); }));
    const auto front = windows.front();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->id, a);
    EXPECT_EQ(front->pid, 4242);
    EXPECT_EQ(front->name, QStringLiteral("Editor"));

    wm.setCardinal(wm.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, b);
    ASSERT_TRUE(x11WaitUntil([&] { return seen.size() >= 2; }));
    EXPECT_EQ(seen.back(), QStringLiteral("Browser"));
    // The listener writes into a local vector that is destroyed before the windows object, so it
    // is removed while both still exist.
    windows.removeListener(token);

    xcb_destroy_window(wm.c(), a);
    // Requests on two connections have no fixed order between them, so the destroy is synced
    // before the session's connection looks the window up.
    wm.sync();
    EXPECT_FALSE(windows.lookup(a)) << "a closed window is gone";
    EXPECT_TRUE(windows.lookup(b));
}

TEST(X11Paste, CapsLockIsNoHeldModifier)
{
    MIVO_NEEDS_X11();
    MIVO_NEEDS_XDOTOOL();
    X11InputLock lock;
    auto session = openSession();
    ASSERT_TRUE(session) << X11Session::unavailableReason().toStdString();
    X11KeyPoster keys(session.get());
    EXPECT_FALSE(keys.modifiersHeld());
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    EXPECT_FALSE(keys.modifiersHeld()) << "Caps Lock on must not delay a paste";
    // The second press turns the lock off again, so the Shift checks below and later users of the
    // server start without it.
    ASSERT_TRUE(xdotool({"key", "Caps_Lock"}));
    ASSERT_TRUE(xdotool({"keydown", "shift"}));
    EXPECT_TRUE(keys.modifiersHeld());
    ASSERT_TRUE(xdotool({"keyup", "shift"}));
    EXPECT_FALSE(keys.modifiersHeld());
}
