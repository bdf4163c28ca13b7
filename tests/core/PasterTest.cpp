/*
 * Pastes text through a `Paster` whose keyboard, clipboard and window list are doubles, on a
 * virtual clock, so that each delay is stepped to the exact millisecond. A paste puts the text on
 * the clipboard, waits for held modifier keys, lets 40 ms settle, posts the keystroke and then
 * reports an outcome. The tests follow that path and the ways it ends early: no accessibility
 * trust, a keystroke that can't be posted, and a `Paster` destroyed while waiting.
 */
#include "support/LogCapture.h"
#include "services/Paster.h"
#include "base/TimeSource.h"
#include "doubles/FakeActiveWindows.h"
#include "doubles/FakeKeyPoster.h"
#include "platform/Clipboard.h"

#include <gtest/gtest.h>

namespace {
// The order of the members matters: the virtual clock and the doubles are made before `paster`,
// which is built from them, and are destroyed after it.
struct Pasting : ::testing::Test {
    LogCapture log;
    ScopedVirtualTime time;
    FakeKeyPoster keys;
    MemoryClipboard clipboard;
    FakeActiveWindows windows;
    Paster paster{keys, clipboard, &windows};
    std::optional<Paster::PasteOutcome> outcome;

    void paste(const QString& text)
    {
        paster.pasteIntoFrontmostApp(text, [this](Paster::PasteOutcome o) { outcome = o; });
    }
};
} // namespace

TEST_F(Pasting, ReleasedModifiersPasteAfterTheSettleDelay)
{
    windows.add({7, 4242, QStringLiteral("Editor")});
    windows.bringToFront(7);
    paste(QStringLiteral("https://meet.example/abc-defg-hij"));
    EXPECT_EQ(clipboard.text(), QStringLiteral("https://meet.example/abc-defg-hij"));
    // The text is on the clipboard at once, but the keystroke waits: nothing at 39 ms, the outcome
    // at 40 ms.
    time.clock.advance(39);
    EXPECT_FALSE(outcome);
    time.clock.advance(1);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, Paster::PasteOutcome::pasted());
    EXPECT_EQ(keys.posts, 1);
    const QStringList lines = log.messages();
    EXPECT_TRUE(lines.contains(QStringLiteral("paste: target=Editor axTrusted=true")));
    EXPECT_TRUE(lines.contains(QStringLiteral("paste: modifiers released after 0ms")));
    EXPECT_TRUE(lines.contains(QStringLiteral("paste: posted Ctrl+V to Editor")));
}

TEST_F(Pasting, HeldModifiersDelayThePasteAtMostTheTimeout)
{
    // The keys stay held throughout, so the wait ends at its 600 ms limit and the paste follows 40
    // ms later, at 640 ms. No window was added, hence the target "unknown".
    keys.held = true;
    paste(QStringLiteral("x"));
    time.clock.advance(600);
    EXPECT_FALSE(outcome);
    time.clock.advance(40);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Paster::PasteOutcome::Kind::pasted);
    EXPECT_TRUE(log.contains(QStringLiteral("paste: modifiers released after 600ms")));
    EXPECT_TRUE(log.contains(QStringLiteral("paste: target=unknown axTrusted=true")));
}

TEST_F(Pasting, ReleaseMidWayIsNoticedOnTheNextPoll)
{
    keys.held = true;
    paste(QStringLiteral("x"));
    time.clock.advance(100);
    // Released once the clock stands at 100 ms, which the paster notices at 120 ms. The settle
    // delay counts from there, so the paste is made at 160 ms.
    keys.held = false;
    time.clock.advance(20);
    time.clock.advance(40);
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(log.contains(QStringLiteral("paste: modifiers released after 120ms")));
}

TEST_F(Pasting, WithoutTrustNothingIsTouched)
{
    keys.trusted = false;
    clipboard.setText(QStringLiteral("before"));
    paste(QStringLiteral("after"));
    // The outcome is there without the clock moving: missing trust is found before any wait and
    // before the clipboard is written.
    ASSERT_TRUE(outcome);
    EXPECT_EQ(*outcome, Paster::PasteOutcome::needsAccessibility());
    EXPECT_EQ(clipboard.text(), QStringLiteral("before"));
    EXPECT_EQ(keys.posts, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("paste: target=unknown axTrusted=false")));
}

TEST_F(Pasting, KeystrokeThatCannotBeMadeFails)
{
    keys.postWorks = false;
    paste(QStringLiteral("x"));
    time.clock.advance(40);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->kind, Paster::PasteOutcome::Kind::failed);
    EXPECT_EQ(outcome->message, QStringLiteral("Could not post the keystroke."));
    EXPECT_TRUE(log.contains(QStringLiteral("paste: FAILED to post Ctrl+V")));
    EXPECT_EQ(clipboard.text(), QStringLiteral("x")) << "the text stays on the clipboard";
}

TEST_F(Pasting, PendingPasteEndsWithThePaster)
{
    // A `Paster` of its own, because the fixture's can't be destroyed in mid-test. It also shows
    // that a paste can be asked for without a window list.
    auto own = std::make_unique<Paster>(keys, clipboard, nullptr);
    bool called = false;
    own->pasteIntoFrontmostApp(QStringLiteral("x"), [&](Paster::PasteOutcome) { called = true; });
    own.reset();
    // 1000 ms is past both the settle delay and the modifier limit, so a timer that outlived the
    // paster would have fired by now.
    time.clock.advance(1000);
    EXPECT_FALSE(called);
    EXPECT_EQ(keys.posts, 0);
}
