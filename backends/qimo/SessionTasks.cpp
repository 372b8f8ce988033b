// The one way a session posts its tasks to ports: remembered ports, tasks under a liveness token.
#include "backends/qimo/SessionTasks.h"

#include "backends/qimo/PortManager.h"

#include <condition_variable>

namespace qimo {

struct SessionTasks::Token {
    std::mutex mutex;
    std::condition_variable idle;
    bool open = true;
    int running = 0;
};

namespace {

// The token of the session task running on this thread, so close() from inside it skips itself.
thread_local const void* t_current = nullptr;

} // namespace

SessionTasks::SessionTasks(PortManager& ports) : m_ports(ports), m_token(std::make_shared<Token>()) {}

SessionTasks::~SessionTasks()
{
    close();
}

bool SessionTasks::post(const PortPtr& port, std::function<void()> task)
{
    if (!port || !task || !isOpen())
        return false;
    track(port);
    port->post([token = m_token, task = std::move(task)] {
        {
            std::lock_guard<std::mutex> lock(token->mutex);
            if (!token->open)
                return;
            ++token->running;
        }
        // Counted down however the task ends (the worker logs an exception).
        struct Running {
            Token& token;
            const void* outer = t_current;
            explicit Running(Token& t) : token(t) { t_current = &t; }
            ~Running()
            {
                t_current = outer;
                std::lock_guard<std::mutex> lock(token.mutex);
                --token.running;
                token.idle.notify_all();
            }
        } running(*token);
        task();
    });
    return true;
}

void SessionTasks::track(const PortPtr& port)
{
    if (!port)
        return;
    std::lock_guard<std::mutex> lock(m_portsMutex);
    for (auto it = m_tracked.begin(); it != m_tracked.end();) {
        const auto held = it->lock();
        if (held == port)
            return;
        it = held ? it + 1 : m_tracked.erase(it);
    }
    m_tracked.push_back(port);
}

void SessionTasks::close()
{
    {
        std::lock_guard<std::mutex> lock(m_token->mutex);
        if (!m_token->open)
            return;
        m_token->open = false;
    }
    std::vector<std::weak_ptr<PortContext>> ports;
    {
        std::lock_guard<std::mutex> lock(m_portsMutex);
        ports.swap(m_tracked);
    }
    // Stopping a port also wakes a task of it that waits on its socket.
    for (const auto& weak : ports)
        if (auto port = weak.lock())
            m_ports.removePortAndWait(port);
    const int self = t_current == m_token.get() ? 1 : 0;
    std::unique_lock<std::mutex> lock(m_token->mutex);
    m_token->idle.wait(lock, [&] { return m_token->running <= self; });
}

bool SessionTasks::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_token->mutex);
    return m_token->open;
}

} // namespace qimo
