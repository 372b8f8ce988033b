// Scope guard for a finer system timer resolution while the GUI runs.
#pragma once

namespace platform {

class TimerResolution
{
public:
    // Linux timers already have fine resolution, so the guard only remembers the period.
    explicit TimerResolution(int periodMs);
    ~TimerResolution();
    TimerResolution(const TimerResolution&) = delete;
    TimerResolution& operator=(const TimerResolution&) = delete;

    int periodMs() const { return m_periodMs; }

private:
    int m_periodMs;
};

} // namespace platform
