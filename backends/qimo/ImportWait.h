// Waits until the requests queued for an import have left their ports, so that the GUI hears of
// the end of an import only once the device was sent everything (sevra and tovik alike).
#pragma once

#include "backends/qimo/PortContext.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace qimo {

class ImportWait
{
public:
    enum class Outcome { Sent, Dropped, TimedOut };

    ImportWait();

    // Posts a marker behind the tasks already queued on the port; it counts as done when the worker
    // has run it. A missing or stopped port, or one that stops before the marker ran, drops it (Dropped).
    void mark(const std::shared_ptr<qimo::PortContext>& ctx);
    // Waits until every marker ran or was dropped, or the limit passed.
    Outcome wait(std::chrono::milliseconds limit) const;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        int pending = 0;
        bool dropped = false;
    };
    // Lives as long as the queued task: its end reports whether the task ran.
    struct Token {
        std::shared_ptr<State> state;
        bool ran = false;
        ~Token();
    };

    std::shared_ptr<State> m_state;
};

} // namespace qimo
