/*
 * Supplies the current host-clock time in nanoseconds, the same clock capture stamps pts with.
 */
#include "platform/MovieSamples.h"

#include "core/base/MonotonicClock.h"

MediaTime movieHostClockNow()
{
    return MonotonicClock::nowNs();
}
