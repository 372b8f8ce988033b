// Threads a session starts and does not join itself; the program waits for them before it ends.
#include "backends/qimo/DetachedThreads.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <thread>

namespace qimo {

DetachedThreads::~DetachedThreads()
{
    waitAll();
}

bool DetachedThreads::start(std::function<void()> fn)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_running;
    }
    try {
        std::thread([this, fn = std::move(fn)]() mutable {
            {
                // The task and what it captured are gone before the waiter is released.
                auto task = std::move(fn);
                try {
                    task();
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "ERROR detached task failed: %s\n", e.what());
                } catch (...) {
                    std::fprintf(stderr, "ERROR detached task failed: unknown exception\n");
                }
            }
            finished();
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "ERROR no thread for a detached task: %s\n", e.what());
        finished();
        return false;
    }
    return true;
}

void DetachedThreads::finished()
{
    // Notify under the lock: the waiter may destroy this object as soon as it sees zero.
    std::lock_guard<std::mutex> lock(m_mutex);
    --m_running;
    m_idle.notify_all();
}

void DetachedThreads::waitAll()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_running == 0; });
}

int DetachedThreads::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

} // namespace qimo
