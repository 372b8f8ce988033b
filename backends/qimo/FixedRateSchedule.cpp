// Due times of a turn that runs at a fixed rate, on whatever clock the caller reads.
#include "backends/qimo/FixedRateSchedule.h"

namespace qimo {

FixedRateSchedule::FixedRateSchedule(int64_t startNs, int64_t periodNs)
    : m_periodNs(periodNs < 1 ? 1 : periodNs), m_dueNs(startNs + m_periodNs)
{
}

int64_t FixedRateSchedule::advance(int64_t nowNs)
{
    // Turns on the grid up to and including now are over: the next is the first one past now.
    const int64_t late = nowNs > m_dueNs ? nowNs - m_dueNs : 0;
    const int64_t steps = late / m_periodNs + 1;
    m_dueNs += steps * m_periodNs;
    return steps - 1;
}

} // namespace qimo
