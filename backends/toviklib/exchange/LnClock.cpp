// Time as tovik's run loop and its device waits see it: the steady clock in the program, a clock
// the test moves by hand in tests.
#include "backends/toviklib/exchange/LnClock.h"

#include "backends/qimo/PortContext.h"

#include <algorithm>

namespace tovik {

namespace {

class SteadyLnClock final : public LnClock
{
public:
    time_point now() const override { return Clock::now(); }

    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                   const std::function<bool()>& wake) override
    {
        // No turn at all: wait for a wake only (a time-out at the far end of the clock would overflow).
        if (deadline == time_point::max())
            cv.wait(lock, wake);
        else
            cv.wait_until(lock, deadline, wake);
    }

    bool waitReadable(qimo::PortContext& port, time_point deadline) override
    {
        auto& helper = *port.helper();
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return helper.waitReadable(0);
        if (port.hasQueuedTasks())
            return helper.waitReadable(static_cast<int>(std::min(left, std::chrono::milliseconds(kWaitSlice)).count()));
        // Sleeps on the socket and the port's wake-up together: data, a post and a stop end it.
        port.waitReadableOrPosted(static_cast<int>(std::min<int64_t>(left.count(), 60000)));
        return helper.waitReadable(0);
    }
};

} // namespace

LnClock& LnClock::steady()
{
    static SteadyLnClock g_clock;
    return g_clock;
}

} // namespace tovik
