// Period timer on the monotonic clock.
#include "backends/baselib/interval_timer.h"

#include "common/MonotonicClock.h"

namespace qimo {

interval_timer interval_timer::started(double period)
{
    return interval_timer{period, MonotonicClock::nowNs()};
}

void interval_timer::reset()
{
    stamp = MonotonicClock::nowNs();
}

double interval_timer::elapsed() const
{
    return MonotonicClock::secondsSince(stamp);
}

} // namespace qimo
