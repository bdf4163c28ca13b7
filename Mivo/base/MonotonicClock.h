#pragma once
#include <cstdint>

// The host's monotonic clock (CLOCK_MONOTONIC) in nanoseconds: the one clock screen frames and audio blocks
// are stamped with, so both tracks of a recording share a time line. Not the app's clock seam (TimeSource),
// which is wall time and can be faked; this one is never faked.
//
// Thread rule: any thread.
namespace MonotonicClock {
std::int64_t nowNs();
} // namespace MonotonicClock
