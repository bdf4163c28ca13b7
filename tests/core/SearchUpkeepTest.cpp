// Keeping the index in step: a burst of library edits is indexed once, 1.5 s after the last; nothing is indexed
// while a take or a call runs and its end brings the index up to date, restarting a refresh left running; each
// refresh names the running take's meeting and whether a call or take runs.
#include "services/SearchUpkeep.h"

#include "doubles/MemoryLibrary.h"
#include "doubles/ServiceFakes.h"

#include <gtest/gtest.h>

namespace {

// Every refresh and pause asked of the search, in order: "refresh <active key or -> call|idle [download]", "pause".
struct RefreshLog final : SearchServicing {
    [[nodiscard]] bool ready() const override { return false; }
    [[nodiscard]] bool busy() const override { return running; }
    void refresh(const std::optional<QString>& activeKey, bool duringCall, bool download) override
    {
        asked << QStringLiteral("refresh %1 %2%3")
                     .arg(activeKey.value_or(QStringLiteral("-")), duringCall ? QStringLiteral("call") : QStringLiteral("idle"),
                          download ? QStringLiteral(" download") : QString());
    }
    void pause(bool evenDownload) override { asked << (evenDownload ? QStringLiteral("pause all") : QStringLiteral("pause")); }
    bool running = false;
    QStringList asked;
};

struct UpkeepRig {
    UpkeepRig()
    {
        meeting = addMeeting(*library, QStringLiteral("event:m"), QStringLiteral("Roadmap"));
        upkeep = std::make_unique<SearchUpkeep>(SearchUpkeep::Services{search, capture, calls, *library});
        upkeep->start();
    }
    QStringList asked() { return std::exchange(search.asked, {}); }

    ScopedVirtualTime time;
    RefreshLog search;
    FakeCapture capture;
    FakeCallDetector calls;
    std::unique_ptr<StoreLibrary> library = memoryLibrary();
    Meeting* meeting = nullptr;
    std::unique_ptr<SearchUpkeep> upkeep;
};

const DetectedCall kUpkeepCall{QStringLiteral("Zoom"), QString(), QStringLiteral("us.zoom.xos")};

} // namespace

TEST(SearchUpkeepTest, ABurstOfEditsIsIndexedOnceAfterThePauseUnlessATakeOrACallRuns)
{
    enum class During { nothing, aRunningRefresh, aTake, aCall };
    struct Case {
        const char* name;
        During during;
        QStringList asked; // when the pause ends
    };
    const std::vector<Case> cases = {
        {"nothing else", During::nothing, {"refresh - idle"}},
        {"a refresh that took its snapshot before", During::aRunningRefresh, {"pause", "refresh - idle"}},
        {"a take", During::aTake, {}},
        {"a call", During::aCall, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpkeepRig u;
        if (c.during == During::aTake) {
            u.capture.setState(CaptureState::recording());
            u.asked();
        }
        if (c.during == During::aCall)
            u.calls.setCurrent(kUpkeepCall); // the application looks at the flip afterwards; here nobody does
        u.meeting->setNotes(QStringLiteral("First"));
        u.time.clock.advance(1000);
        u.meeting->setScript(QStringLiteral("Second"));
        u.time.clock.advance(1000);
        EXPECT_EQ(u.asked(), QStringList()) << "a later edit starts the pause again";
        u.search.running = c.during == During::aRunningRefresh;
        u.time.clock.advance(SearchUpkeep::changePauseMs - 1000);
        EXPECT_EQ(u.asked(), c.asked);
        u.time.clock.advance(60'000);
        EXPECT_EQ(u.asked(), QStringList()) << "one refresh for the burst";
    }
}

TEST(SearchUpkeepTest, TheStartAndTheEndOfATakeOrACallBringTheIndexUpToDateOnce)
{
    UpkeepRig u;
    u.capture.session().setRecordingMeeting(u.meeting);
    u.capture.setState(CaptureState::preparing());
    EXPECT_EQ(u.asked(), QStringList{"refresh event:m call"}) << "the start: the running take's meeting is kept out";
    u.capture.setState(CaptureState::recording());
    EXPECT_EQ(u.asked(), QStringList()) << "still busy: no flip";
    u.capture.session().setRecordingMeeting(nullptr);
    u.search.running = true;
    u.capture.setState(CaptureState::idle());
    EXPECT_EQ(u.asked(), (QStringList{"pause", "refresh - idle"})) << "the end restarts the refresh left running";

    u.search.running = false;
    u.calls.setCurrent(kUpkeepCall);
    EXPECT_EQ(u.asked(), QStringList()) << "the calls' flip is looked at by the application";
    u.upkeep->busyFlip();
    EXPECT_EQ(u.asked(), QStringList{"refresh - call"});
    u.upkeep->busyFlip();
    EXPECT_EQ(u.asked(), QStringList());
    u.calls.setCurrent(std::nullopt);
    u.upkeep->busyFlip();
    EXPECT_EQ(u.asked(), QStringList{"refresh - idle"});

    u.upkeep->refresh(true);
    EXPECT_EQ(u.asked(), QStringList{"refresh - idle download"});
}

TEST(SearchUpkeepTest, RefreshesAskedWhileHeldRunOnceAtTheReleaseOrWhenTheHoldRunsOut)
{
    {
        SCOPED_TRACE("released (the launch's first frame)");
        UpkeepRig u;
        u.upkeep->hold();
        u.upkeep->refresh(false);
        u.upkeep->refresh(true);
        u.upkeep->refresh(false);
        EXPECT_EQ(u.asked(), QStringList());
        u.upkeep->release();
        EXPECT_EQ(u.asked(), QStringList{"refresh - idle download"}) << "one refresh, downloading when one asked to";
        u.upkeep->release();
        u.time.clock.advance(SearchUpkeep::holdMs * 2);
        EXPECT_EQ(u.asked(), QStringList());
        u.upkeep->refresh(false);
        EXPECT_EQ(u.asked(), QStringList{"refresh - idle"}) << "no longer held";
    }
    {
        SCOPED_TRACE("never released (no frame ever drawn)");
        UpkeepRig u;
        u.upkeep->hold();
        u.upkeep->refresh(false);
        u.time.clock.advance(SearchUpkeep::holdMs - 1);
        EXPECT_EQ(u.asked(), QStringList());
        u.time.clock.advance(1);
        EXPECT_EQ(u.asked(), QStringList{"refresh - idle"});
        EXPECT_FALSE(u.upkeep->held());
    }
    {
        SCOPED_TRACE("nothing asked while held");
        UpkeepRig u;
        u.upkeep->hold();
        u.upkeep->release();
        EXPECT_EQ(u.asked(), QStringList());
    }
}

// The launch asks for the hold again at each of its steps: a slow machine's launch keeps it past `holdMs` as long as
// the steps keep coming, a step that never comes ends it `holdMs` after the last, and the refresh at the release
// covers the edits the launch made while held (the library is read once, not again when their pause ends).
TEST(SearchUpkeepTest, AHoldAskedAgainLastsWhileTheLaunchGoesOnAndItsEditsAreReadOnce)
{
    {
        SCOPED_TRACE("steps keep coming, each slower than the hold alone lasts");
        UpkeepRig u;
        u.upkeep->hold();
        u.upkeep->refresh(true);
        for (int step = 0; step < 5; ++step) {
            u.time.clock.advance(SearchUpkeep::holdMs - 1);
            EXPECT_EQ(u.asked(), QStringList()) << step;
            u.upkeep->hold();
            u.meeting->setNotes(QStringLiteral("Tidied %1").arg(step)); // the tidying's edits
        }
        u.time.clock.advance(SearchUpkeep::changePauseMs / 2);
        u.upkeep->release();
        EXPECT_EQ(u.asked(), QStringList{"refresh - idle download"});
        u.search.running = true; // the refresh reads and indexes for a while
        u.time.clock.advance(SearchUpkeep::changePauseMs * 4);
        EXPECT_EQ(u.asked(), QStringList()) << "neither paused nor started again for the edits it already read";
        u.search.running = false;
        u.meeting->setNotes(QStringLiteral("Typed later"));
        u.time.clock.advance(SearchUpkeep::changePauseMs);
        EXPECT_EQ(u.asked(), QStringList{"refresh - idle"}) << "an edit after the release is indexed as ever";
    }
    {
        SCOPED_TRACE("a step that never comes");
        UpkeepRig u;
        u.upkeep->hold();
        u.upkeep->refresh(false);
        u.time.clock.advance(SearchUpkeep::holdMs - 1);
        u.upkeep->hold();
        u.time.clock.advance(SearchUpkeep::holdMs - 1);
        EXPECT_TRUE(u.upkeep->held());
        u.time.clock.advance(1);
        EXPECT_EQ(u.asked(), QStringList{"refresh - idle"});
        EXPECT_FALSE(u.upkeep->held());
    }
}
