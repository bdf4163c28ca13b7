#include "base/TimeSource.h"

#include <gtest/gtest.h>
#include <vector>

TEST(VirtualTime, RunsDueCallsInTimeOrderAndRepeats)
{
    ScopedVirtualTime time;
    TimeSource& clock = TimeSource::shared();
    const QDateTime start = clock.now();
    std::vector<QString> fired;
    clock.schedule(8000, [&] { fired.push_back(QStringLiteral("ready@8")); });
    clock.schedule(2000, [&] { fired.push_back(QStringLiteral("a@2")); });
    const auto rep = clock.repeat(3000, [&] { fired.push_back(QStringLiteral("tick")); });
    const auto dropped = clock.schedule(1000, [&] { fired.push_back(QStringLiteral("never")); });
    clock.cancel(dropped);
    time.clock.advance(7000);
    EXPECT_EQ(fired, (std::vector<QString>{QStringLiteral("a@2"), QStringLiteral("tick"), QStringLiteral("tick")}));
    EXPECT_EQ(start.msecsTo(clock.now()), 7000);
    clock.cancel(rep);
    time.clock.advance(5000);
    EXPECT_EQ(fired.back(), QStringLiteral("ready@8"));
    EXPECT_EQ(time.clock.pending(), 0u);
}

TEST(VirtualTime, CallbackMayScheduleMore)
{
    ScopedVirtualTime time;
    int count = 0;
    std::function<void()> again = [&] {
        if (++count < 3)
            TimeSource::shared().schedule(100, again);
    };
    TimeSource::shared().schedule(100, again);
    time.clock.advance(1000);
    EXPECT_EQ(count, 3);
}
