// Time as tovik's run loop and its device waits see it: the steady clock in the program, a clock
// the test moves by hand in tests.
#include "backends/toviklib/LnClock.h"

#include "backends/sevralib/qimo/_Icom_helper.h"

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

    bool waitReadable(qimo::_Icom_helper& helper, time_point deadline) override
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return helper.waitReadable(0);
        return helper.waitReadable(static_cast<int>(std::min(left, std::chrono::milliseconds(kWaitSlice)).count()));
    }
};

} // namespace

LnClock& LnClock::steady()
{
    static SteadyLnClock g_clock;
    return g_clock;
}

} // namespace tovik
