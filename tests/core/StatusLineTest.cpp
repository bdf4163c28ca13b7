/*
 * Checks the status line against a virtual clock: which message shows, how long it stays, and what
 * hangs on it. Ok and error messages run out after 8 s, or 14 s with a link, and give way to
 * "Ready", while neutral ones stay. A link and an undo button belong to the text they came with,
 * but an undo offer also has its own 8 s, which goes on when another message takes the line. Each
 * test makes the virtual time before the line and then moves the clock by hand to just before and
 * exactly at a limit.
 */
#include "services/StatusLine.h"

#include <gtest/gtest.h>

namespace {
// The message the line falls back to when a result has run out. Comparing with it checks the kind
// as well as the text.
const StatusMessage readyStatus = StatusMessage::neutral(QStringLiteral("Ready"));
}

TEST(StatusLine, OkAndErrorReturnToReadyAfterEightSecondsNeutralAndEmptyStay)
{
    struct Case {
        StatusMessage message;
        qint64 checkAt;
        StatusMessage expected;
    };
    // The first two rows fix the limit: at 7999 ms the message still shows, at 8000 ms it is gone.
    // The last row is an error with no text, which starts no wait and is still there after ten
    // minutes.
    const Case cases[] = {
        {StatusMessage::ok(QStringLiteral("Screenshot saved")), 7999, StatusMessage::ok(QStringLiteral("Screenshot saved"))},
        {StatusMessage::ok(QStringLiteral("Screenshot saved")), 8000, readyStatus},
        {StatusMessage::error(QStringLiteral("Setup needed")), 8000, readyStatus},
        {StatusMessage::neutral(QStringLiteral("Sign in to create meetings")), 600000,
         StatusMessage::neutral(QStringLiteral("Sign in to create meetings"))},
        {StatusMessage::error(QString()), 600000, StatusMessage::error(QString())},
    };
    for (const Case& c : cases) {
        // Made before the line, so the virtual clock is in place when the line is created and is
        // still there when the line is destroyed.
        ScopedVirtualTime time;
        StatusLine line;
        line.setStatus(c.message);
        time.clock.advance(c.checkAt);
        EXPECT_EQ(line.status(), c.expected) << c.message.text.toStdString() << " at " << c.checkAt;
    }
}

TEST(StatusLine, ReassigningRestartsTheWaitAndAReplacedMessageIsNeverReset)
{
    ScopedVirtualTime time;
    StatusLine line;
    const StatusMessage error = StatusMessage::error(QStringLiteral("2 shortcuts are taken by another app — see Settings"));
    line.setStatus(error);
    time.clock.advance(5000);
    // The same message again must start a new wait although nothing visible changes. At 5000 +
    // 7000 = 12000 ms the first wait would long be over, but the second has run only 7000 of its
    // 8000 ms.
    line.setStatus(error);
    time.clock.advance(7000);
    EXPECT_EQ(line.status(), error) << "still 1 s before the second assignment's reset";
    time.clock.advance(1000);
    EXPECT_EQ(line.status(), readyStatus);

    line.setStatus(StatusMessage::ok(QStringLiteral("first")));
    time.clock.advance(3000);
    // The first message's reset was due 5 s after this point. It must not fire on the neutral text
    // that replaced it, which is still there 60 s later.
    line.setStatus(StatusMessage::neutral(QStringLiteral("second")));
    time.clock.advance(60000);
    EXPECT_EQ(line.status().text, QStringLiteral("second"));
}

TEST(StatusLine, LinkStaysFourteenSecondsAndIsDroppedWithAnotherText)
{
    ScopedVirtualTime time;
    StatusLine line;
    const QString text = QStringLiteral("Updated to Mivo 2.4 (build 241)");
    line.setStatus(StatusMessage::ok(text));
    // The link carries the text it belongs to. It matches the message set just before, which
    // lengthens that message's stay from 8 to 14 s, counted here as 13999 + 1 ms.
    line.setStatusLink(StatusLink{QStringLiteral("What's new"), QUrl(QStringLiteral("https://mivo.example/changelog")), text});
    time.clock.advance(13999);
    EXPECT_EQ(line.status().text, text);
    ASSERT_TRUE(line.statusLink());
    time.clock.advance(1);
    EXPECT_EQ(line.status(), readyStatus);
    EXPECT_FALSE(line.statusLink());

    // A link for another text shows until the next assignment of the status.
    line.setStatusLink(StatusLink{QStringLiteral("x"), QUrl(), QStringLiteral("other")});
    EXPECT_TRUE(line.statusLink());
    // The line already shows "Ready", so this assignment changes no text. It must still drop the
    // link, because the link's own text is "other".
    line.setStatus(StatusMessage::neutral(QStringLiteral("Ready")));
    EXPECT_FALSE(line.statusLink());
}

TEST(StatusLine, UndoOfferCommitsAfterEightSecondsWhateverShows)
{
    ScopedVirtualTime time;
    StatusLine line;
    int commits = 0, undos = 0;
    // The first callback makes the deletion final and the second takes it back; one offer ends in
    // one of the two. The returned id names the offer in later calls.
    const QUuid id = line.offerUndo(QStringLiteral("Meeting deleted"), [&] { ++commits; }, [&] { ++undos; });
    EXPECT_EQ(line.status(), StatusMessage::ok(QStringLiteral("Meeting deleted")));
    ASSERT_TRUE(line.statusUndo());
    EXPECT_EQ(line.statusUndo()->id, id);

    time.clock.advance(2000);
    line.setStatus(StatusMessage::neutral(QStringLiteral("Signed out")));
    EXPECT_FALSE(line.statusUndo()) << "another text takes the button away";
    EXPECT_TRUE(line.isPending(id)) << "but the offer stays pending";
    // 2000 + 5999 = 7999 ms since the offer, so the commit is still 1 ms away. The message set in
    // between did not restart or cancel that wait.
    time.clock.advance(5999);
    EXPECT_EQ(commits, 0);
    time.clock.advance(1);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(undos, 0);
    line.undo(id);
    line.commitUndo(id);
    EXPECT_EQ(commits, 1) << "a late undo or commit is harmless";
    EXPECT_EQ(undos, 0);
}

TEST(StatusLine, UndoRunsOnceShowsRestoredAndTheTimerFindsNothing)
{
    ScopedVirtualTime time;
    StatusLine line;
    int commits = 0, undos = 0;
    const QUuid id = line.offerUndo(QStringLiteral("File removed"), [&] { ++commits; }, [&] { ++undos; });
    time.clock.advance(3000);
    line.undo(id);
    // The first undo ends the offer, so the second finds nothing under this id and the callback is
    // not run again.
    line.undo(id);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(line.status(), StatusMessage::ok(QStringLiteral("Restored")));
    EXPECT_FALSE(line.statusUndo());
    // This reaches 8000 ms after the offer, when its commit would have been due. The undone offer
    // must not commit, or the file just restored would be removed after all.
    time.clock.advance(5000);
    EXPECT_EQ(commits, 0);
    EXPECT_EQ(line.status(), StatusMessage::ok(QStringLiteral("Restored"))) << "Restored was set 5 s ago";
    time.clock.advance(3000);
    EXPECT_EQ(line.status(), readyStatus);
}

TEST(StatusLine, SecondOfferReplacesTheButtonBothCommitOnTheirOwnTime)
{
    ScopedVirtualTime time;
    StatusLine line;
    std::vector<int> committed;
    line.offerUndo(QStringLiteral("one"), [&] { committed.push_back(1); }, [] {});
    time.clock.advance(3000);
    const QUuid second = line.offerUndo(QStringLiteral("two"), [&] { committed.push_back(2); }, [] {});
    EXPECT_EQ(line.statusUndo()->id, second);
    // At 8000 ms the first offer is due, while the second, made at 3000 ms, is only 5000 ms old.
    // It follows at 11000 ms, so the list holds 1 before 2.
    time.clock.advance(5000);
    EXPECT_EQ(committed, std::vector<int>{1});
    EXPECT_EQ(line.statusUndo()->id, second) << "committing the first leaves the second's button";
    time.clock.advance(3000);
    EXPECT_EQ(committed, (std::vector<int>{1, 2}));
    EXPECT_FALSE(line.statusUndo());
}

TEST(StatusLine, TerminationCommitsEveryPendingOfferAndAReleasedLineEndsQuietly)
{
    ScopedVirtualTime time;
    // Declared outside the block because the clock moves on after the line is gone, and the
    // callbacks hold a reference to this counter.
    int commits = 0;
    {
        StatusLine line;
        line.offerUndo(QStringLiteral("a"), [&] { ++commits; }, [] {});
        line.offerUndo(QStringLiteral("b"), [&] { ++commits; }, [] {});
        line.commitAllPending();
        EXPECT_EQ(commits, 2);
        // Offered after the commit of all pending ones and left open when the line is destroyed.
        // The count stays at 2, so destruction does not commit: whoever ends the application must
        // call commitAllPending first.
        line.offerUndo(QStringLiteral("c"), [&] { ++commits; }, [] {});
    }
    time.clock.advance(20000);
    EXPECT_EQ(commits, 2) << "the line is gone: its timer does nothing";
}

TEST(StatusLine, NotifiesOnlyOnChange)
{
    ScopedVirtualTime time;
    StatusLine line;
    int spy = 0, hidden = 0;
    QObject::connect(&line, &StatusLine::statusChanged, [&] { ++spy; });
    QObject::connect(&line, &StatusLine::hiddenMeetingKeysChanged, [&] { ++hidden; });
    line.setStatus(StatusMessage::ok(QStringLiteral("x")));
    // An equal message sends no second signal, though it does restart the wait of a result.
    line.setStatus(StatusMessage::ok(QStringLiteral("x")));
    EXPECT_EQ(spy, 1);
    line.setHiddenMeetingKeys({QStringLiteral("event:1")});
    line.setHiddenMeetingKeys({QStringLiteral("event:1")});
    EXPECT_EQ(hidden, 1);
}

TEST(StatusLine, AMessageForAfterTheCurrentResultWaitsForItsTimeOrShowsAtOnce)
{
    const StatusMessage taken = StatusMessage::error(QStringLiteral("1 shortcut is taken by another app — see Settings"));
    const StatusMessage setup = StatusMessage::error(QStringLiteral("Setup needed"));
    const StatusMessage signIn = StatusMessage::neutral(QStringLiteral("Sign in to create meetings"));
    {
        // Behind a result: that one keeps its 8 s, then the later one has its own before "Ready".
        ScopedVirtualTime time;
        StatusLine line;
        line.setStatus(taken);
        time.clock.advance(1000);
        line.setStatusAfterCurrent(setup);
        EXPECT_EQ(line.status(), taken);
        // 1000 + 6999 = 7999 ms since the first message. Queuing another behind it neither
        // shortened nor lengthened its stay.
        time.clock.advance(6999);
        EXPECT_EQ(line.status(), taken);
        time.clock.advance(1);
        EXPECT_EQ(line.status(), setup);
        // The queued message's 8 s start when it appears, not when it was queued. Counted from the
        // queuing it would have had only 1 s left.
        time.clock.advance(8000);
        EXPECT_EQ(line.status(), readyStatus);
    }
    {
        // A neutral message behind a result stays once shown.
        ScopedVirtualTime time;
        StatusLine line;
        line.setStatus(taken);
        line.setStatusAfterCurrent(signIn);
        time.clock.advance(8000);
        EXPECT_EQ(line.status(), signIn);
        time.clock.advance(600000);
        EXPECT_EQ(line.status(), signIn);
    }
    {
        // Nothing waiting for its time (empty, neutral, already back to "Ready"): shown at once.
        ScopedVirtualTime time;
        StatusLine line;
        line.setStatusAfterCurrent(setup);
        EXPECT_EQ(line.status(), setup);
        line.setStatus(signIn);
        line.setStatusAfterCurrent(setup);
        EXPECT_EQ(line.status(), setup);
    }
    {
        // Another message assigned meanwhile replaces both: the waiting one is dropped.
        ScopedVirtualTime time;
        StatusLine line;
        line.setStatus(taken);
        line.setStatusAfterCurrent(setup);
        // Had the waiting message survived this assignment, it would show after these 8 s in place
        // of "Ready".
        line.setStatus(StatusMessage::ok(QStringLiteral("Screenshot saved")));
        time.clock.advance(8000);
        EXPECT_EQ(line.status(), readyStatus);
    }
}
