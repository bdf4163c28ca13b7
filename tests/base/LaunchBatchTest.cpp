/*
 * Checks when calls given to LaunchBatch::atRelease run: at once when nothing holds, otherwise
 * when the outermost Hold goes out of scope. Each test opens its holds in an inner block, so the
 * closing brace is the release and the checks after it see the result. Every call comes with an
 * owner object, whose destruction before the release cancels it.
 */
#include "base/LaunchBatch.h"

#include <QObject>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {
// Records the calls that reach it, by name.
struct Calls {
    QObject owner;
    std::vector<QString> seen;
    void ask(const QString& name)
    {
        // The name is captured by value because a held call runs after ask has returned, when the
        // caller's temporary string is gone.
        LaunchBatch::atRelease(&owner, [this, name] { seen.push_back(name); });
    }
};
} // namespace

TEST(LaunchBatch, CallsWaitForTheLastHoldAndRunOnceInTheirOrder)
{
    // Declared outside the block of the holds, since the kept calls write into it as the outer
    // hold ends.
    Calls calls;
    {
        LaunchBatch::Hold outer;
        calls.ask(QStringLiteral("a"));
        {
            LaunchBatch::Hold inner;
            calls.ask(QStringLiteral("b"));
            EXPECT_TRUE(LaunchBatch::held());
        }
        EXPECT_TRUE(calls.seen.empty()) << "the inner hold's end releases nothing while the outer holds";
        EXPECT_TRUE(LaunchBatch::held());
        calls.ask(QStringLiteral("c"));
    }
    EXPECT_FALSE(LaunchBatch::held());
    EXPECT_EQ(calls.seen, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // A later hold starts empty: nothing of the last release runs again.
    calls.seen.clear();
    { LaunchBatch::Hold again; }
    EXPECT_TRUE(calls.seen.empty());
}

TEST(LaunchBatch, WithoutAHoldACallRunsAtOnce)
{
    Calls calls;
    calls.ask(QStringLiteral("now"));
    EXPECT_EQ(calls.seen, std::vector<QString>{QStringLiteral("now")});
}

TEST(LaunchBatch, ACallWhoseOwnerWentIsDropped)
{
    std::vector<QString> seen;
    QObject stays;
    {
        LaunchBatch::Hold hold;
        auto gone = std::make_unique<QObject>();
        LaunchBatch::atRelease(gone.get(), [&] { seen.push_back(QStringLiteral("gone")); });
        LaunchBatch::atRelease(&stays, [&] { seen.push_back(QStringLiteral("stays")); });
        // The owner goes while the hold still stands, so its call is already waiting. The other
        // owner's call must still run after the dropped one.
        gone.reset();
    }
    EXPECT_EQ(seen, std::vector<QString>{QStringLiteral("stays")});
}

TEST(LaunchBatch, ACallAskedForDuringTheReleaseRunsAtOnce)
{
    QObject owner;
    std::vector<QString> seen;
    {
        LaunchBatch::Hold hold;
        LaunchBatch::atRelease(&owner, [&] {
            seen.push_back(QStringLiteral("first"));
            // Nothing holds during the release: this one runs at once, inside the first, and is not kept for later.
            LaunchBatch::atRelease(&owner, [&] { seen.push_back(QStringLiteral("asked during")); });
            seen.push_back(QStringLiteral("first done"));
        });
    }
    // "asked during" sits between the two entries of the first call, which shows it ran nested;
    // had it been queued, it would come last.
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("first"), QStringLiteral("asked during"), QStringLiteral("first done")}));
    EXPECT_FALSE(LaunchBatch::held());
    { LaunchBatch::Hold again; }
    EXPECT_EQ(seen.size(), 3u);
}
