// The body of tovik's run-loop thread: periodic turns on fixed-rate schedules and queued tasks,
// with a wait in between for whichever comes first, or a stop.
#pragma once

#include "backends/qimo/FixedRateSchedule.h"
#include "backends/toviklib/exchange/LnClock.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace tovik {

class PeriodicLoop
{
public:
    using Task = std::function<void()>;

    explicit PeriodicLoop(LnClock& clock = LnClock::steady());
    PeriodicLoop(const PeriodicLoop&) = delete;
    PeriodicLoop& operator=(const PeriodicLoop&) = delete;

    using time_point = LnClock::time_point;
    using duration = LnClock::duration;

    // A turn every period, the first one period from now; returns its number for restart(). A
    // period below 1 ms counts as 1 ms, so a period of 0 means every millisecond, never a busy
    // loop. Called before run() (or from a task or turn of the loop itself).
    std::size_t every(duration period, Task turn);
    // The timer's next turn is one period from now (from a task or turn of the loop).
    void restart(std::size_t timer);

    // Queues a task for the loop's thread and wakes its wait. Callable from any thread; a stopped
    // loop drops it.
    void post(Task task);
    // Ends run() at its next look (a wait wakes at once); every later run() returns at once.
    void stop();
    bool isStopped() const;

    // Until stop(): queued tasks in order, then every due turn, then the wait.
    void run();

    // Due time of the timer's next turn (for tests and logs).
    time_point dueOf(std::size_t timer) const;

    static constexpr duration kMinPeriod = std::chrono::milliseconds(1);

private:
    // Each turn is due one period after the previous one's due time, whatever the turn cost; turns
    // missed entirely are skipped, never run in a burst.
    struct Timer {
        qimo::FixedRateSchedule schedule;
        Task turn;
    };
    int64_t nowNs() const;

    LnClock& m_clock;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;    // under m_mutex
    std::vector<Timer> m_timers; // under m_mutex
    bool m_stopped = false;      // under m_mutex
};

} // namespace tovik
