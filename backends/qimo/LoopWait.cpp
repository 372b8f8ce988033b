// What a run loop waits on between its turns: work queued for it, a stop, and its next deadline.
#include "backends/qimo/LoopWait.h"

#include <utility>

namespace qimo {

bool LoopWait::post(Task task)
{
    if (!task)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return false;
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
    return true;
}

void LoopWait::stop()
{
    std::deque<Task> dropped;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        dropped.swap(m_tasks);
    }
    m_cv.notify_all();
    // Released here, outside the lock: a task's captures may take locks of their own.
}

bool LoopWait::isStopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

bool LoopWait::waitUntil(Clock::time_point deadline)
{
    std::deque<Task> ready;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_until(lock, deadline, [this] { return m_stopped || !m_tasks.empty(); });
        if (m_stopped)
            return false;
        ready.swap(m_tasks);
    }
    for (auto& task : ready)
        task();
    return true;
}

} // namespace qimo
