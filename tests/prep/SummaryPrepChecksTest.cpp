// The preview run's summary and preparation checks hold on this build (a failing row ends the process).
#include "devtools/CheckRunner.h"
#include "devtools/SummaryPrepChecks.h"

#include <gtest/gtest.h>

TEST(SummaryPrepChecks, EveryRowHoldsAndTheGroupRunsAtItsStep)
{
    SummaryPrepChecks::add();
    SummaryPrepChecks::add(); // once only
    int found = 0;
    for (const CheckRunner::Group& group : CheckRunner::groups()) {
        if (group.name != QStringLiteral("summaries and preparation"))
            continue;
        ++found;
        EXPECT_EQ(CheckRunner::runOrder(group.step, group.later), 21); // between the two halves of the history group
        group.run();
    }
    EXPECT_EQ(found, 1);
}
