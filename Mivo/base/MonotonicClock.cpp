#include "base/MonotonicClock.h"

#include <ctime>

namespace MonotonicClock {

std::int64_t nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

} // namespace MonotonicClock
