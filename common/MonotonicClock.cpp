// The monotonic high-resolution clock behind every period timer and stopwatch of the backends.
#include "common/MonotonicClock.h"

#include <chrono>

int64_t MonotonicClock::nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
