// A clock the test moves by hand, for lnbox's run loop and device waits: it stands still until
// the test sets it, and it remembers every deadline a device wait asked for.
#pragma once

#include "backends/qimo/PortContext.h"
#include "backends/toviklib/exchange/LnClock.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

class ManualLnClock : public tovik::LnClock
{
public:
    ManualLnClock() : m_nowNs(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::hours(1)).count()) {}

    time_point now() const override { return time_point(std::chrono::nanoseconds(m_nowNs.load())); }

    // Moves the clock and wakes every loop waiting on it.
    void set(time_point t)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nowNs.store(std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count());
        for (const auto& w : m_waiters) {
            // Taking the waiter's mutex first: it is either before its check (and sees the new
            // time) or inside its wait (and gets the notification).
            {
                std::lock_guard<std::mutex> hold(*w.mutex);
            }
            w.cv->notify_all();
        }
    }
    void advance(duration d) { set(now() + d); }

    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, time_point deadline,
                   const std::function<bool()>& wake) override
    {
        // Registered without the loop's mutex, so set() (clock mutex, then the loop's) never
        // meets a waiter holding them the other way round.
        lock.unlock();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            m_waiters.push_back({lock.mutex(), &cv});
            m_loopDeadlines.push_back(deadline);
        }
        lock.lock();
        cv.wait(lock, [&] { return wake() || now() >= deadline; });
        lock.unlock();
        {
            std::lock_guard<std::mutex> g(m_mutex);
            const auto it =
                std::find_if(m_waiters.begin(), m_waiters.end(), [&](const Waiter& w) { return w.cv == &cv; });
            if (it != m_waiters.end())
                m_waiters.erase(it);
        }
        lock.lock();
    }

    // Real waits of at most 1 ms on the port, so data that comes is seen, until the test has moved
    // the clock to the deadline.
    bool waitReadable(qimo::PortContext& port, time_point deadline) override
    {
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_deviceDeadlines.empty() || m_deviceDeadlines.back() != deadline)
                m_deviceDeadlines.push_back(deadline);
        }
        const bool readable = port.helper()->waitReadable(now() >= deadline ? 0 : 1);
        std::lock_guard<std::mutex> g(m_mutex);
        if (readable)
            m_dataSeen = true;
        else if (m_dataSeen)
            m_drained = true;
        return readable;
    }

    // True once a device wait saw data and a later one found nothing left: what came was read.
    bool drainedAfterData() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_drained;
    }
    void forgetData()
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_dataSeen = m_drained = false;
    }

    // True once a device wait asked for this deadline.
    bool deviceWaitAsked(time_point deadline) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return std::find(m_deviceDeadlines.begin(), m_deviceDeadlines.end(), deadline) != m_deviceDeadlines.end();
    }
    // True once the loop waited for this due time.
    bool loopWaitAsked(time_point deadline) const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return std::find(m_loopDeadlines.begin(), m_loopDeadlines.end(), deadline) != m_loopDeadlines.end();
    }
    std::vector<time_point> deviceDeadlines() const
    {
        std::lock_guard<std::mutex> g(m_mutex);
        return m_deviceDeadlines;
    }

private:
    struct Waiter {
        std::mutex* mutex;
        std::condition_variable* cv;
    };

    std::atomic<int64_t> m_nowNs;
    mutable std::mutex m_mutex;
    std::vector<Waiter> m_waiters;
    std::vector<time_point> m_deviceDeadlines;
    std::vector<time_point> m_loopDeadlines;
    bool m_dataSeen = false;
    bool m_drained = false;
};
