// Waits until the frames queued for an import have left the device's port, so that the GUI hears
// of the end of an import only once the device was sent everything.
#pragma once

#include "backends/sevralib/qimo/PortContext.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace tovik {

class ReplayWait
{
public:
    enum class Outcome { Sent, Dropped, TimedOut };

    ReplayWait();

    // Posts a marker behind the jobs already queued on the port; it counts as done once the
    // worker ran it. A missing or stopped port, or one that stops before the marker ran, drops it.
    void mark(const std::shared_ptr<qimo::PortContext>& port);
    // Waits until every marker ran or was dropped, or the limit passed.
    Outcome wait(std::chrono::milliseconds limit) const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        int pending = 0;
        bool dropped = false;
    };
    // Lives as long as the queued job: its end reports whether the job ran.
    struct Token {
        std::shared_ptr<State> state;
        bool ran = false;
        ~Token();
    };

    std::shared_ptr<State> m_state;
};

} // namespace tovik
