// Time as tovik's run loop and its device waits see it: the steady clock in the program, a clock
// the test moves by hand in tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qimo {
class PortContext;
}

namespace tovik {

class LnClock
{
public:
    using Clock = std::chrono::steady_clock;
    using time_point = Clock::time_point;
    using duration = Clock::duration;

    // Longest single wait on a port while other jobs of it are queued (then a post can no longer
    // end the wait): a device exchange looks at its stop flags at least this often.
    static constexpr std::chrono::milliseconds kWaitSlice{20};

    virtual ~LnClock() = default;

    virtual time_point now() const = 0;
    // Blocks on `cv` (its mutex held through `lock`) until `wake()` holds or `deadline` has come
    // on this clock. Whoever makes `wake()` true notifies `cv`.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                           const std::function<bool()>& wake) = 0;
    // Waits until the port has something to read (true), or until `deadline`, a job posted to the
    // port, a stop of the port, or (while jobs are queued) one slice (false). The caller checks
    // the clock, its stop flags and the port's queue, and waits again.
    virtual bool waitReadable(qimo::PortContext& port, time_point deadline) = 0;

    // now + seconds, in the clock's own ticks.
    time_point after(double seconds) const { return now() + toDuration(seconds); }
    static duration toDuration(double seconds)
    {
        return std::chrono::duration_cast<duration>(std::chrono::duration<double>(seconds));
    }

    // The process's steady clock.
    static LnClock& steady();
};

} // namespace tovik
