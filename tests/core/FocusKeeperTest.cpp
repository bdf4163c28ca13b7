#include "services/FocusKeeper.h"
#include "support/LogCapture.h"
#include "base/TimeSource.h"
#include "doubles/FakeActiveWindows.h"

#include <gtest/gtest.h>

namespace {
constexpr qint64 ownPid = 100;

struct Focus : ::testing::Test {
    Focus()
    {
        windows.add(editor);
        windows.add(browser);
        windows.add(ours);
        windows.bringToFront(editor.id);
    }
    LogCapture log;
    ScopedVirtualTime time;
    FakeActiveWindows windows;
    FocusKeeper keeper{windows, ownPid};
    ActiveWindows::Window editor{1, 200, QStringLiteral("Editor")};
    ActiveWindows::Window browser{2, 300, QStringLiteral("Browser")};
    ActiveWindows::Window ours{3, ownPid, QStringLiteral("Mivo")};
};
} // namespace

TEST_F(Focus, ThirdApplicationTakingTheFrontIsUndoneOnce)
{
    keeper.hold(editor, 3);
    windows.bringToFront(browser.id);
    EXPECT_EQ(windows.front()->id, editor.id);
    EXPECT_EQ(windows.activations, 1);
    EXPECT_FALSE(keeper.isHolding());
    EXPECT_TRUE(log.contains(QStringLiteral("focus: Browser took front, returned to Editor")));
    windows.bringToFront(browser.id); // a second take-over within the 3 s stays
    EXPECT_EQ(windows.front()->id, browser.id);
    EXPECT_EQ(windows.activations, 1);
}

TEST_F(Focus, OwnAndHeldActivationsNeverEndTheHold)
{
    keeper.hold(editor, 3);
    windows.bringToFront(ours.id);
    windows.bringToFront(editor.id);
    EXPECT_TRUE(keeper.isHolding());
    EXPECT_EQ(windows.activations, 0);
    time.clock.advance(2999);
    EXPECT_TRUE(keeper.isHolding());
    time.clock.advance(1);
    EXPECT_FALSE(keeper.isHolding());
    windows.bringToFront(browser.id); // after the hold: nothing happens
    EXPECT_EQ(windows.front()->id, browser.id);
}

TEST_F(Focus, HeldApplicationGoneEndsTheHoldQuietly)
{
    keeper.hold(editor, 3);
    windows.close(editor.id);
    windows.bringToFront(browser.id);
    EXPECT_FALSE(keeper.isHolding());
    EXPECT_EQ(windows.activations, 0);
    EXPECT_EQ(windows.front()->id, browser.id);
}

TEST_F(Focus, NewHoldReplacesTheOldOne)
{
    const ActiveWindows::Window notes{4, 400, QStringLiteral("Notes")};
    windows.add(notes);
    keeper.hold(editor, 3);
    keeper.hold(notes, 1);
    EXPECT_EQ(time.clock.pending(), 1u) << "the first hold's expiry is gone";
    windows.bringToFront(browser.id);
    EXPECT_EQ(windows.front()->id, notes.id);
    keeper.cancel();
    keeper.cancel(); // safe without a hold
    EXPECT_EQ(time.clock.pending(), 0u);
}
