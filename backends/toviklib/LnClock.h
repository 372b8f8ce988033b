// Time as tovik's run loop and its device waits see it: the steady clock in the program, a clock
// the test moves by hand in tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace qimo {
class _Icom_helper;
}

namespace tovik {

class LnClock
{
public:
    using Clock = std::chrono::steady_clock;
    using time_point = Clock::time_point;
    using duration = Clock::duration;

    // Longest single wait on a port, so every device exchange looks at its stop flags this often.
    static constexpr std::chrono::milliseconds kWaitSlice{20};

    virtual ~LnClock() = default;

    virtual time_point now() const = 0;
    // Blocks on `cv` (its mutex held through `lock`) until `wake()` holds or `deadline` has come
    // on this clock. Whoever makes `wake()` true notifies `cv`.
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                           const std::function<bool()>& wake) = 0;
    // Waits until the port has something to read (true), `deadline` has come, or one slice has
    // passed (false); the caller checks the clock and its stop flags and waits again.
    virtual bool waitReadable(qimo::_Icom_helper& helper, time_point deadline) = 0;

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
