// Steady-clock stopwatch: a limit in seconds and the start time, for time-outs and hold-offs.
#pragma once

#include <cstdint>

namespace qimo {

struct Stopwatch {
    double limitSeconds = 0.0;
    int64_t startNs = 0;

    // Starts now.
    static Stopwatch start(double limitSeconds);
    // Nanoseconds of the monotonic clock.
    static int64_t nowNs();

    double elapsedSeconds() const;
    // True once at least the limit has passed since the start.
    bool expired() const { return limitSeconds <= elapsedSeconds(); }
    void restart(double newLimitSeconds);
};

} // namespace qimo
