// Period timer on the monotonic clock: a period in seconds and the stamp it runs from.
#pragma once

#include <chrono>
#include <cstdint>

namespace qimo {

struct interval_timer {
    double period = 0.0;
    int64_t stamp = 0; // nanoseconds of the monotonic clock

    // A timer of that period stamped now.
    static interval_timer started(double period);
    void reset();
    double elapsed() const;
    // True once the elapsed time is at least the period.
    bool ran() const { return elapsed() >= period; }
    // When the period will have run (or ran), on the steady clock.
    std::chrono::steady_clock::time_point due() const
    {
        return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(stamp + static_cast<int64_t>(period * 1e9)));
    }
};

} // namespace qimo
