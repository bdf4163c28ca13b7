// The naming object's own state: the label-list refresh's times and its pause while a take runs, the timer that
// ends with the object, and what views read of it.
#include "base/TimeSource.h"
#include "speakers/ActiveSpeakerWatcher.h"
#include "NamingFixture.h"

#include <gtest/gtest.h>

namespace {

const QString kChecked = QStringLiteral("meetLabels.checked");

class LabelRefresh : public ::testing::Test {
protected:
    // Whether a refresh ran since the last call: each one stores when it checked (then the next is due again).
    bool refreshed()
    {
        const bool ran = fx.defaults.value(kChecked).isValid();
        fx.defaults.remove(kChecked);
        return ran;
    }

    ScopedVirtualTime time;
    NamingFixture fx;
};

} // namespace

TEST_F(LabelRefresh, TwentySecondsAfterSchedulingThenEveryThreeHoursSkippedWhileATakeRuns)
{
    fx->scheduleLabelRefresh();
    time.clock.advance(19'999);
    EXPECT_FALSE(refreshed());
    fx.busy = true;
    time.clock.advance(1);
    EXPECT_FALSE(refreshed()) << "a running take skips the refresh";
    fx.busy = false;
    time.clock.advance(10'800'000 - 1);
    EXPECT_FALSE(refreshed()) << "a skipped refresh waits for the next firing";
    time.clock.advance(1);
    EXPECT_TRUE(refreshed());
    time.clock.advance(10'800'000 - 1);
    EXPECT_FALSE(refreshed());
    time.clock.advance(1);
    EXPECT_TRUE(refreshed());
}

TEST_F(LabelRefresh, TheTimerEndsWithTheObject)
{
    const std::size_t before = time.clock.pending();
    {
        NamingFixture other;
        other->scheduleLabelRefresh();
        time.clock.advance(20'000); // the first firing, which starts the repeat
        EXPECT_EQ(time.clock.pending(), before + 1);
    }
    EXPECT_EQ(time.clock.pending(), before);
}

TEST(SpeakerNamingState, ViewsReadWhatTheObjectHolds)
{
    NamingFixture fx;
    EXPECT_TRUE(fx->property("modelsReady").toBool());
    EXPECT_EQ(fx->property("finding").toStringList(), QStringList{});
    EXPECT_FALSE(fx->isFinding(QStringLiteral("call:A1")));
    EXPECT_FALSE(fx->watcher().watching()) << "a watcher is made when none is handed in, and waits for a take";
    fx->startFinding(QStringLiteral("no such meeting"));
    EXPECT_TRUE(fx->finding().isEmpty());
}
