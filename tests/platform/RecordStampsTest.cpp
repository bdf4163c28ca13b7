// The stamps of a record stream's blocks against a sound source whose moments are known: blocks read promptly, a
// backlog of blocks of different sizes read at once, a source with a latency of its own that the server's reports
// say, and a report off on its own.
#include "platform/RecordStamps.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace {

constexpr std::int64_t kMs = 1'000'000;

// One block of a continuous source: captured from `start` for `duration`, read by the client at `readAt`, with
// `queued` readable from its start on, and the server's report of its latency when there is one.
struct Read {
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int64_t readAt = 0;
    std::int64_t queued = 0;
    std::optional<std::int64_t> latency;
};

// The source's blocks, back to back from 1 s on: `durations` (ms), each read `delay` after it ends, except the blocks
// from `stallFrom` to `stallTo` (indices, not included), which are all read with the last of them.
std::vector<Read> source(const std::vector<int>& durations, std::int64_t delay, int stallFrom = -1, int stallTo = -1)
{
    std::vector<Read> reads;
    std::int64_t at = 1000 * kMs;
    for (int ms : durations) {
        reads.push_back({at, ms * kMs, at + ms * kMs + delay, ms * kMs, std::nullopt});
        at += ms * kMs;
    }
    if (stallFrom >= 0) {
        const std::int64_t readAt = reads[std::size_t(stallTo - 1)].readAt;
        std::int64_t queued = 0;
        for (int i = stallTo - 1; i >= stallFrom; --i) {
            queued += reads[std::size_t(i)].duration;
            reads[std::size_t(i)].readAt = readAt;
            reads[std::size_t(i)].queued = queued;
        }
    }
    return reads;
}

std::vector<int> blocks(int count, int ms) { return std::vector<int>(std::size_t(count), ms); }

} // namespace

// A loaded machine hands a backlog over at once, and a sink's monitor renders in blocks of many sizes: every block
// keeps its moment (up to the delivery's half millisecond), during the backlog and after it.
TEST(RecordStamps, EveryBlockKeepsItsMomentThroughABacklogOfMixedSizes)
{
    std::vector<int> durations = blocks(20, 10);
    for (int ms : {5, 40, 10, 20, 80, 10})
        durations.push_back(ms);
    for (int ms : blocks(30, 10))
        durations.push_back(ms);
    const auto reads = source(durations, kMs / 2, 20, 26);
    RecordStamps stamps;
    std::int64_t last = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const Read& r = reads[i];
        const std::int64_t pts = stamps.stamp(r.readAt, r.duration, r.queued, r.latency);
        EXPECT_GT(pts, last) << "block " << i << ": stamps only grow";
        last = pts;
        EXPECT_NEAR(double(pts - r.start) / kMs, 0.5, 0.01) << "block " << i;
        EXPECT_LE(pts + r.duration, r.readAt) << "block " << i << " ends after it was read";
    }
}

// A source with a latency of its own (its frames reach the stream 25 ms after they were captured): the stamps
// follow the server's reports once five in a row agree, and a report off on its own moves nothing.
TEST(RecordStamps, FollowTheReportsWhenFiveAgreeAndNotOneOffOnItsOwn)
{
    auto reads = source(blocks(60, 10), 25 * kMs);
    for (std::size_t i = 10; i < reads.size(); ++i)
        reads[i].latency = reads[i].readAt - reads[i].start;
    reads[40].latency = *reads[40].latency + 30 * kMs;
    RecordStamps stamps;
    std::int64_t last = 0;
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const Read& r = reads[i];
        const std::int64_t pts = stamps.stamp(r.readAt, r.duration, r.queued, r.latency);
        EXPECT_GT(pts, last) << "block " << i << ": stamps only grow";
        last = pts;
        // The move back of 25 ms is made a block at a time (stamps only grow): blocks 14 and 15 are on the way.
        if (i < 14)
            EXPECT_NEAR(double(pts - r.start) / kMs, 25.0, 0.01) << "block " << i << ": before five reports agree";
        else if (i >= 16)
            EXPECT_NEAR(double(pts - r.start) / kMs, 0.0, 0.01) << "block " << i;
    }
}
