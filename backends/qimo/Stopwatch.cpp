// Steady-clock stopwatch: a limit in seconds and the start time, for time-outs and hold-offs.
#include "backends/qimo/Stopwatch.h"

#include "common/MonotonicClock.h"

namespace qimo {

Stopwatch Stopwatch::start(double limitSeconds)
{
    return Stopwatch{limitSeconds, nowNs()};
}

int64_t Stopwatch::nowNs()
{
    return MonotonicClock::nowNs();
}

double Stopwatch::elapsedSeconds() const
{
    return static_cast<double>(nowNs() - startNs) / 1e9;
}

void Stopwatch::restart(double newLimitSeconds)
{
    limitSeconds = newLimitSeconds;
    startNs = nowNs();
}

} // namespace qimo
