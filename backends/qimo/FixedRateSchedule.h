// Due times of a turn that runs at a fixed rate, on whatever clock the caller reads.
#pragma once

#include <cstdint>

namespace qimo {

// Each turn is due one period after the previous turn was due, not after it ran, so a slow turn
// does not stretch the period; turns missed entirely are skipped, never run in a burst.
class FixedRateSchedule
{
public:
    // The first turn is due one period after the start. A period below 1 ns counts as 1 ns.
    FixedRateSchedule(int64_t startNs, int64_t periodNs);

    int64_t dueNs() const { return m_dueNs; }
    int64_t periodNs() const { return m_periodNs; }
    bool isDue(int64_t nowNs) const { return nowNs >= m_dueNs; }
    // The turn due at dueNs() is done (at nowNs): the next one is the first due time on the
    // period's grid after nowNs. Returns the number of turns skipped on the way (0 when on time).
    int64_t advance(int64_t nowNs);

private:
    int64_t m_periodNs;
    int64_t m_dueNs;
};

} // namespace qimo
