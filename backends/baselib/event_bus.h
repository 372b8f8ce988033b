// Named-event bus with its own one-worker pool; the service shell keeps one for services that publish.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "backends/baselib/nocopyable.h"
#include "backends/baselib/thread_pool.h"

namespace qimo {

class event_bus : public nocopyable
{
public:
    using handler = std::function<void(const std::string& payload)>;

    event_bus();
    ~event_bus();

    void subscribe(const std::string& event, handler h);
    // Runs the event's handlers on the bus's worker; false when nobody listens or the bus stopped.
    bool publish(const std::string& event, const std::string& payload);
    std::shared_ptr<thread_pool> pool() const { return m_pool; }

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::vector<handler>> m_handlers;
    std::shared_ptr<thread_pool> m_pool;
};

} // namespace qimo
