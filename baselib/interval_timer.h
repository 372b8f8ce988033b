// Period timer on the monotonic clock: a period in seconds and the stamp it runs from.
#pragma once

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
};

} // namespace qimo
