// Fixed-rate schedule of one periodic turn: each turn is due one period after the one before it.
#pragma once

#include <chrono>
#include <cstdint>

namespace tovik {

// Pure: time goes in, due times come out. A turn that could not run in its slot (the loop or the
// turn itself was late) is skipped, never made up in a burst.
class FixedRateSchedule
{
public:
    using Clock = std::chrono::steady_clock;
    using time_point = Clock::time_point;
    using duration = Clock::duration;

    // The first turn is due at `first`. A period below one tick of `kMinPeriod` is raised to it,
    // so a period of 0 means "every millisecond", never a busy loop.
    FixedRateSchedule(duration period, time_point first);

    static constexpr duration kMinPeriod = std::chrono::milliseconds(1);

    duration period() const { return m_period; }
    time_point due() const { return m_due; }
    bool isDue(time_point now) const { return now >= m_due; }

    // The turn due at or before `now` has run: the next due time is the first one of the grid
    // (due + k x period) after `now`. Returns how many turns of the grid were skipped.
    int64_t advance(time_point now);
    // A new grid from `first` (the old slots are given up).
    void restart(time_point first) { m_due = first; }

private:
    duration m_period;
    time_point m_due;
};

} // namespace tovik
