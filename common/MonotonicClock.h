// The monotonic high-resolution clock behind every period timer and stopwatch of the backends.
#pragma once

#include <cstdint>

class MonotonicClock
{
public:
    // Nanoseconds of the monotonic clock (its epoch is arbitrary: compare readings only).
    static int64_t nowNs();
    // Seconds from the stamp to now.
    static double secondsSince(int64_t stampNs) { return static_cast<double>(nowNs() - stampNs) / 1e9; }

private:
    MonotonicClock() = delete;
};
