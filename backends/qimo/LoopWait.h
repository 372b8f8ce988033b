// What a run loop waits on between its turns: work queued for it, a stop, and its next deadline.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace qimo {

// The loop's thread calls waitUntil; any thread posts or stops. A stop wakes every wait at once.
class LoopWait
{
public:
    using Task = std::function<void()>;
    using Clock = std::chrono::steady_clock;

    // Queues a task for the loop's thread and wakes its wait; false (task dropped) once stopped.
    bool post(Task task);
    // Wakes the wait; every wait from now on returns false at once. Tasks still queued are dropped.
    void stop();
    bool isStopped() const;

    // Blocks until the deadline passes, a task is posted or the loop is stopped; runs the queued
    // tasks on the calling thread, in order, before it returns (a task must not throw). False
    // once stopped.
    bool waitUntil(Clock::time_point deadline);

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    bool m_stopped = false;
};

} // namespace qimo
