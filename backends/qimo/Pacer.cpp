// The pauses a session keeps between device requests and the clock of its poll hold-off.
#include "backends/qimo/Pacer.h"

#include "common/MonotonicClock.h"

#include <chrono>
#include <thread>

namespace qimo {

void Pacer::pause(int ms, std::string_view)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int64_t Pacer::nowNs() const
{
    return MonotonicClock::nowNs();
}

const std::shared_ptr<Pacer>& Pacer::steady()
{
    static const std::shared_ptr<Pacer> g_steady = std::make_shared<Pacer>();
    return g_steady;
}

} // namespace qimo
