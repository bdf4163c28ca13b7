#pragma once
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <optional>

// The stamps of a record stream's blocks: the moment each block's first frame was heard (captured, or for a sink's
// monitor played), on the monotonic clock, in nanoseconds.
//
// The stamps run on by the frames read, which keeps them gap-free, and follow the sound server's timing reports
// (the stream's latency: the time from the next frame to now) when five in a row disagree by more than 10 ms in the
// same direction: the running count is then moved by the smallest of those five differences. A jump forward is a
// real gap (the movie fills it with silence); a jump back, audio heard twice (the movie leaves the overlap out).
// Over a second off, or before the first report, the measurement is taken as it is. A block, and what is queued
// behind it, had been heard by the time it is read: no block begins later than that, so a backlog read block by
// block is stamped back to back whatever the sizes of its blocks. Stamps only grow: a move back past the start of
// the block before is made over the blocks that follow, each beginning just after the one before until the
// stamps are back where the blocks belong.
//
// Thread rule: one thread (the sound server loop's); no locking.
class RecordStamps {
public:
    // The block read at `now`: `duration` long, with `queued` readable from its start on (itself included).
    // `latency`: the server's fresh report of the time from the block's first frame to now (negative for a
    // monitor whose sink renders ahead), when there is one.
    std::int64_t stamp(std::int64_t now, std::int64_t duration, std::int64_t queued, std::optional<std::int64_t> latency)
    {
        const std::int64_t heardBy = now - queued;
        const std::int64_t measured = latency ? std::min(heardBy, now - *latency) : heardBy;
        const std::int64_t error = measured - m_nextPts;
        if (m_nextPts == 0 || std::llabs(error) > kTakenAsItIs) {
            m_nextPts = measured;
            m_errorCount = 0;
        } else if (latency) {
            m_errors[std::size_t(m_errorCount++ % kErrorRun)] = error;
            if (m_errorCount >= kErrorRun) {
                std::int64_t smallest = m_errors[0];
                bool agree = true;
                for (std::int64_t e : m_errors) {
                    agree = agree && (e > 0) == (m_errors[0] > 0) && std::llabs(e) > kErrorLimit;
                    if (std::llabs(e) < std::llabs(smallest))
                        smallest = e;
                }
                if (agree) {
                    m_nextPts += smallest;
                    m_errorCount = 0;
                }
            }
        }
        // A move back further than the block before began is made a block at a time: the count runs on from
        // where the block belongs, not from where growing put it.
        const std::int64_t belongs = std::min(m_nextPts, heardBy);
        const std::int64_t pts = std::max(belongs, m_lastPts + 1);
        m_lastPts = pts;
        m_nextPts = belongs + duration;
        return pts;
    }

private:
    static constexpr int kErrorRun = 5;
    static constexpr std::int64_t kErrorLimit = 10'000'000;
    static constexpr std::int64_t kTakenAsItIs = 1'000'000'000;
    std::int64_t m_nextPts = 0;
    std::int64_t m_lastPts = 0;
    std::array<std::int64_t, kErrorRun> m_errors{};
    int m_errorCount = 0;
};
