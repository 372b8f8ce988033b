// The body of tovik's run-loop thread: periodic turns on fixed-rate schedules and queued tasks,
// with a wait in between for whichever comes first, or a stop.
#include "backends/toviklib/session/PeriodicLoop.h"

#include <algorithm>

namespace tovik {

namespace {

int64_t toNs(LnClock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

} // namespace

PeriodicLoop::PeriodicLoop(LnClock& clock) : m_clock(clock) {}

int64_t PeriodicLoop::nowNs() const
{
    return toNs(m_clock.now());
}

std::size_t PeriodicLoop::every(duration period, Task turn)
{
    const int64_t periodNs = std::chrono::duration_cast<std::chrono::nanoseconds>(std::max(period, kMinPeriod)).count();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_timers.push_back(Timer{qimo::FixedRateSchedule(nowNs(), periodNs), std::move(turn)});
    return m_timers.size() - 1;
}

void PeriodicLoop::restart(std::size_t timer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (timer < m_timers.size())
        m_timers[timer].schedule = qimo::FixedRateSchedule(nowNs(), m_timers[timer].schedule.periodNs());
}

void PeriodicLoop::post(Task task)
{
    if (!task)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopped)
            return;
        m_tasks.push_back(std::move(task));
    }
    m_cv.notify_all();
}

void PeriodicLoop::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_tasks.clear();
    }
    m_cv.notify_all();
}

bool PeriodicLoop::isStopped() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stopped;
}

PeriodicLoop::time_point PeriodicLoop::dueOf(std::size_t timer) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return timer < m_timers.size() ? time_point(std::chrono::nanoseconds(m_timers[timer].schedule.dueNs()))
                                   : time_point::max();
}

void PeriodicLoop::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_stopped) {
        while (!m_tasks.empty() && !m_stopped) {
            Task task = std::move(m_tasks.front());
            m_tasks.pop_front();
            lock.unlock();
            task();
            lock.lock();
        }
        // Turns and tasks run without the lock: they may post, restart or stop.
        for (std::size_t i = 0; i < m_timers.size() && !m_stopped; ++i) {
            if (!m_timers[i].schedule.isDue(nowNs()))
                continue;
            Task turn = m_timers[i].turn;
            lock.unlock();
            turn();
            lock.lock();
            // The grid goes on from the slot just served; slots the turn overran are skipped.
            m_timers[i].schedule.advance(nowNs());
        }
        if (m_stopped || !m_tasks.empty())
            continue;
        auto due = time_point::max();
        for (const auto& t : m_timers)
            due = std::min(due, time_point(std::chrono::nanoseconds(t.schedule.dueNs())));
        m_clock.waitUntil(lock, m_cv, due, [this] { return m_stopped || !m_tasks.empty(); });
    }
}

} // namespace tovik
