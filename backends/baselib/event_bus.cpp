// Named-event bus with its own one-worker pool.
#include "backends/baselib/event_bus.h"

#include <cstdio>

#include "backends/baselib/ThreadText.h"

namespace qimo {

// Delivers named events to their subscribers on a single pool worker. publish copies the handler
// list under m_mutex and posts one task, which calls the handlers in the order they subscribed.
// The destructor stops the pool before it clears the handlers.
event_bus::event_bus() : m_pool(std::make_shared<thread_pool>(1))
{
    m_handlers.reserve(8);
    m_handlers.max_load_factor(1.0f);
}

event_bus::~event_bus()
{
    m_pool->stop();
    std::fprintf(stderr, "qimo / Evbus [:%s]...\n", thread_text().c_str());
    m_pool.reset();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers.clear();
}

void event_bus::subscribe(const std::string& event, handler h)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[event].push_back(std::move(h));
}

bool event_bus::publish(const std::string& event, const std::string& payload)
{
    std::vector<handler> handlers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_handlers.find(event);
        if (it == m_handlers.end() || it->second.empty())
            return false;
        // Copied so that no lock is held while handlers run: a handler may itself call subscribe,
        // and its addition counts from the next publish.
        handlers = it->second;
    }
    return m_pool->post(0, [handlers = std::move(handlers), payload] {
        for (const auto& h : handlers)
            h(payload);
    });
}

} // namespace qimo
