/*
 * Drives the active speaker watcher against a fake page and window list and checks the spans that
 * stop returns. Most tests start a watch, change the page or the windows, tick at chosen times and
 * then stop; a change takes effect only at the next tick, so span edges fall on tick times or on
 * the stop. One test lets the watcher's own timer run instead, to have a tick blocked while stop
 * is called, and one checks the covering rule directly from a table.
 */
#include "speakers/ActiveSpeakerWatcher.h"
#include "doubles/FakeMeetPage.h"
#include "SpeakerLines.h"

#include <gtest/gtest.h>
#include <thread>

using SpeakerTest::span;

namespace {

const QRect kFrame(100, 100, 800, 600);
const QString kChrome = QStringLiteral("com.google.Chrome");

// A watcher on a fake page and window list, ticked by hand on a clock the test moves.
struct Watch {
    std::shared_ptr<FakeMeetPage> page = std::make_shared<FakeMeetPage>();
    std::shared_ptr<FakeWindowList> windows = std::make_shared<FakeWindowList>();
    QDateTime began = QDateTime::fromMSecsSinceEpoch(1'780'000'000'000);
    QDateTime now = began;
    int enabled = 0;
    int restored = 0;
    // Declared last so that it is destroyed first, while the page, the windows and the counters
    // its callbacks use still exist.
    std::unique_ptr<ActiveSpeakerWatcher> watcher;

    // The callbacks capture this, so a Watch must stay where it was built. Without the timer,
    // ticks come only from tickNow, which keeps the results independent of real time.
    explicit Watch(bool timer = false)
    {
        ActiveSpeakerWatcher::Platform p;
        p.makeTree = [this] { return page; };
        p.makeWindows = [this] { return windows; };
        // Answers for whatever application is asked about, so a refused watch cannot be put down
        // to a missing process.
        p.processOf = [this](const QString&) { return std::optional<qint64>(page->pid); };
        // Succeeds on each call and counts them, to be compared with restored.
        p.enableAccessibility = [this] { return ++enabled > 0; };
        p.restoreAccessibility = [this] { ++restored; };
        p.labels = [] { return MeetLabels::Lists{}; };
        p.now = [this] { return now; };
        p.timer = timer;
        watcher = std::make_unique<ActiveSpeakerWatcher>(std::move(p));
        windows->windows = {FakeWindowList::window(page->pid, kFrame)};
    }
    // Moves the clock to `t` seconds after the take's start and ticks.
    void tickAt(double t)
    {
        // Rounded because a product such as t * 1000 may land just under the whole millisecond,
        // and truncation would then shorten it.
        now = began.addMSecs(qRound64(t * 1000));
        watcher->tickNow();
    }
    // Moves the clock without ticking, so a span still open ends at the stop time and not at the
    // last tick.
    std::vector<SpeakingSpan> stopAt(double t)
    {
        now = began.addMSecs(qRound64(t * 1000));
        return watcher->stop();
    }
};

} // namespace

// Covers the two time limits of a span: how short it may be, and how long a pause may last before
// the same speaker's next words count as a new span.
TEST(WatcherTest, SpeakingMarksBecomeSpansOfAtLeastAThirdOfASecond)
{
    Watch w;
    auto a = FakePageNode::tile(QStringLiteral("Ana Lima"));
    auto b = FakePageNode::tile(QStringLiteral("Bo Chen"));
    w.page->addFrame(QStringLiteral("Meet - Weekly"), kFrame, {a, b});
    // The last argument holds the user's own names, whose tiles are left out of the spans; neither
    // tile here matches.
    w.watcher->start(kChrome, w.began, {QStringLiteral("Me Myself")});

    a->setSpeaking(true);
    w.tickAt(1.0);
    a->setSpeaking(false);
    w.tickAt(1.25); // 0.25 s: dropped
    b->setSpeaking(true);
    w.tickAt(2.0);
    b->setSpeaking(false);
    w.tickAt(2.3); // 0.3 s: kept
    a->setSpeaking(true);
    w.tickAt(4.0);
    a->setSpeaking(false);
    w.tickAt(5.0);
    a->setSpeaking(true);
    w.tickAt(5.8); // back after 0.8 s: one stretch
    a->setSpeaking(false);
    w.tickAt(7.0);
    a->setSpeaking(true);
    w.tickAt(7.9); // back after 0.9 s: a new stretch, still open at stop
    const auto spans = w.stopAt(9.0);
    // Ana's 1.0 to 1.25 is gone, 4.0 to 5.0 and 5.8 to 7.0 are joined across the 0.8 s gap, and
    // 7.9 to 9.0 stands alone after a gap of 0.9 s.
    EXPECT_EQ(spans, (std::vector<SpeakingSpan>{span("Bo Chen", 2.0, 2.3), span("Ana Lima", 4.0, 7.0), span("Ana Lima", 7.9, 9.0)}));
    EXPECT_EQ(w.restored, 1);
    // A second stop without a watch: nothing.
    EXPECT_TRUE(w.watcher->stop().empty());
}

// Checks which tile texts count as a speaker's name. Tiles made with a second argument are
// speaking from the start, without a call to setSpeaking.
TEST(WatcherTest, OwnNamesDuplicatesAndNameTextsInTiles)
{
    Watch w;
    auto you = FakePageNode::tile(QStringLiteral("You"), QStringLiteral("kssMZb"));
    // Differs from the name given to start only in case, and must still be taken for the user.
    auto me = FakePageNode::tile(QStringLiteral("me myself"), QStringLiteral("kssMZb"));
    auto ana = FakePageNode::tile(QStringLiteral("Ana Lima"), QStringLiteral("kssMZb"));
    // A second tile for Ana that is not speaking: it must neither end her span nor add another.
    auto again = FakePageNode::tile(QStringLiteral("Ana Lima"));
    // A tile whose texts are a clock, a digit, a caption with a colon, then the name.
    auto texts = FakePageNode::tile(QStringLiteral("Cy Park"), QStringLiteral("kssMZb"));
    // Put before the name, so taking a tile's first text would report 10:42 as the speaker.
    texts->children.insert(texts->children.begin(), {FakePageNode::text(QStringLiteral("10:42")), FakePageNode::text(QStringLiteral("3")),
                                                     FakePageNode::text(QStringLiteral("Caption: hi"))});
    w.page->addFrame(QStringLiteral("Meet - Weekly"), kFrame, {you, me, ana, again, texts});
    // Another tab's window is never searched.
    w.page->addFrame(QStringLiteral("Inbox"), kFrame, {FakePageNode::tile(QStringLiteral("Dee Ng"), QStringLiteral("kssMZb"))});
    w.watcher->start(kChrome, w.began, {QStringLiteral("Me Myself"), QStringLiteral("me@example.com")});
    w.tickAt(1);
    // A single tick is enough: both spans open at 1 and are closed by the stop at 2.
    const auto spans = w.stopAt(2);
    EXPECT_EQ(spans, (std::vector<SpeakingSpan>{span("Ana Lima", 1, 2), span("Cy Park", 1, 2)}));
}

// Time when the page cannot be seen must come out as unnamed spans, so that it is not mistaken for
// silence. Ana's tile is speaking throughout, and only the window's visibility changes.
TEST(WatcherTest, HiddenWindowsMakeBlindStretches)
{
    Watch w;
    auto a = FakePageNode::tile(QStringLiteral("Ana Lima"), QStringLiteral("kssMZb"));
    auto frame = w.page->addFrame(QStringLiteral("Meet - Weekly"), kFrame, {a});
    w.watcher->start(kChrome, w.began, {});
    // The first tick comes at 8, and the time before it yields no span, not even a blind one.
    w.tickAt(8);
    // Covered at 10 by another application's window over the whole frame.
    w.windows->windows.push_back(FakeWindowList::window(77, QRect(0, 0, 1400, 900)));
    // Ana's span ends here and a blind one opens; the tick at 12 merely continues it. The cover is
    // taken away before the tick at 25, so the blind stretch ends there and Ana gets a new span.
    w.tickAt(10);
    w.tickAt(12);
    w.windows->windows.pop_back();
    w.tickAt(25);
    // Minimised at 30 until the stop.
    w.tickAt(29);
    frame->states = {QStringLiteral("iconified")};
    // The minimised window opens a second blind stretch, which the stop closes at 31.5.
    w.tickAt(30);
    const auto spans = w.stopAt(31.5);
    EXPECT_EQ(spans, (std::vector<SpeakingSpan>{span("Ana Lima", 8, 10), span("", 10, 25), span("Ana Lima", 25, 30), span("", 30, 31.5)}));
}

// The page would show a speaker if it were read, so the empty result comes from the application
// being refused at start.
TEST(WatcherTest, OnlyKnownBrowsersWithAnAccessibilityBusAreWatched)
{
    Watch w;
    w.page->addFrame(QStringLiteral("Meet - Weekly"), kFrame, {FakePageNode::tile(QStringLiteral("Ana Lima"), QStringLiteral("kssMZb"))});
    w.watcher->start(QStringLiteral("us.zoom.xos"), w.began, {});
    EXPECT_FALSE(w.watcher->watching());
    EXPECT_EQ(w.enabled, 0);
    w.tickAt(1);
    EXPECT_TRUE(w.stopAt(2).empty());
    // Accessibility was not switched on for this application, so stop must not restore it either.
    EXPECT_EQ(w.restored, 0);
    EXPECT_EQ(w.page->reads, 0);
}

// The page counts as covered when the windows in front of it hide all the sampled points between
// them, or when its own window is not in the list.
TEST(WatcherTest, CoveredNeedsEveryGridPointHidden)
{
    using W = FakeWindowList;
    const qint64 pid = 5;
    struct Case {
        const char* what;
        std::vector<DesktopWindow> frontToBack;
        bool covered;
    };
    // The frame spans x from 100 to 900. A window 600 wide leaves its right part open, while two
    // that meet at x = 500 hide it together. Opacity 0.5 does not hide what lies behind and 0.6
    // does. Windows listed after the page's own are behind it and do not matter.
    const std::vector<Case> cases = {
        {"a larger window in front", {W::window(9, {0, 0, 1400, 900}), W::window(pid, kFrame)}, true},
        {"a narrower window in front", {W::window(9, {0, 0, 600, 900}), W::window(pid, kFrame)}, false},
        {"the page's window not on screen", {W::window(9, {0, 0, 50, 50})}, true},
        {"no list", {}, true},
        {"half see-through in front", {W::window(9, {0, 0, 1400, 900}, 0.5), W::window(pid, kFrame)}, false},
        {"mostly opaque in front", {W::window(9, {0, 0, 1400, 900}, 0.6), W::window(pid, kFrame)}, true},
        {"the page's window one pixel off", {W::window(9, {0, 0, 1400, 900}), W::window(pid, {101, 99, 801, 300})}, true},
        {"two windows together", {W::window(9, {0, 0, 500, 900}), W::window(8, {500, 0, 900, 900}), W::window(pid, kFrame)}, true},
        {"behind the page's window", {W::window(pid, kFrame), W::window(9, {0, 0, 1400, 900})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ActiveSpeakerWatcher::covered(kFrame, pid, c.frontToBack), c.covered);
    }
}

// Without its extents the frame cannot be compared with other windows. It is then treated as
// visible even with a large window in front, so speech is kept rather than lost to a blind
// stretch.
TEST(WatcherTest, AFrameThatCannotBeReadCountsAsVisible)
{
    Watch w;
    auto a = FakePageNode::tile(QStringLiteral("Ana Lima"), QStringLiteral("kssMZb"));
    auto frame = w.page->addFrame(QStringLiteral("Meet - Weekly"), kFrame, {a});
    frame->extents.reset();
    w.windows->windows.push_back(FakeWindowList::window(77, QRect(0, 0, 1400, 900)));
    w.watcher->start(kChrome, w.began, {});
    w.tickAt(1);
    EXPECT_EQ(w.stopAt(2), (std::vector<SpeakingSpan>{span("Ana Lima", 1, 2)}));
}

// Stop must return while a tick is stuck reading the page, must still restore accessibility, and
// must leave the watcher able to start again.
TEST(WatcherTest, StopNeverWaitsForABrowserThatDoesNotAnswer)
{
    Watch w(/*timer=*/true);
    w.now = QDateTime::currentDateTime();
    w.began = w.now;
    w.page->addFrame(QStringLiteral("Meet - Weekly"), kFrame, {FakePageNode::tile(QStringLiteral("Ana Lima"), QStringLiteral("kssMZb"))});
    // Set before start, so the very first read blocks.
    w.page->hold = true;
    w.watcher->start(kChrome, w.began, {});
    // The first tick (after 1 s) blocks inside the page; stop returns while it is held.
    while (w.page->waiting == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto spans = w.watcher->stop();
    // The held tick has not returned from the page, so there is nothing to report yet.
    EXPECT_TRUE(spans.empty());
    EXPECT_EQ(w.restored, 1);
    // Released only after stop has returned, which proves that stop did not wait for the tick to
    // finish.
    w.page->hold = false;
    // The held tick finds the watch gone and records nothing into the next one.
    w.watcher->start(kChrome, w.began, {});
    EXPECT_TRUE(w.watcher->watching());
    (void)w.watcher->stop();
}
