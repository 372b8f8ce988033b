// Fixed-rate schedule of one periodic turn: each turn is due one period after the one before it.
#include "backends/toviklib/FixedRateSchedule.h"

namespace tovik {

FixedRateSchedule::FixedRateSchedule(duration period, time_point first)
    : m_period(period < kMinPeriod ? kMinPeriod : period), m_due(first)
{
}

int64_t FixedRateSchedule::advance(time_point now)
{
    if (now < m_due) {
        // Ran early (a wake-up before the slot): the slot counts as taken.
        m_due += m_period;
        return 0;
    }
    // One division, not a loop: a clock that jumped hours ahead costs nothing more.
    const int64_t behind = (now - m_due) / m_period;
    m_due += m_period * (behind + 1);
    return behind;
}

} // namespace tovik
