// One worker of a thread pool.
#include "backends/baselib/_Que_thread.h"

#include <cstdio>

#include "backends/baselib/ThreadText.h"

namespace qimo {

// Runs posted tasks one at a time, in order, on a thread that starts with the object. post() and
// run() exchange tasks through a queue under one mutex, and stop() clears the running flag to end
// the loop. The thread is the last member declared, so the flag, mutex and queue exist before
// run() uses them.
thread_pool::_Que_thread::_Que_thread() : m_thread([this] { run(); }) {}

thread_pool::_Que_thread::~_Que_thread()
{
    stop();
}

bool thread_pool::_Que_thread::post(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running.load())
            return false;
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
    return true;
}

void thread_pool::_Que_thread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared under the mutex, so the worker cannot miss the wake-up between testing the flag
        // and starting to wait.
        m_running.store(false);
    }
    m_wake.notify_all();
    // A task that stops its own worker must not join itself: the thread ends after the task.
    if (m_thread.joinable()) {
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
}

void thread_pool::_Que_thread::run()
{
    while (m_running.load()) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (m_queue.empty()) {
                if (!m_running.load())
                    break;
                m_wake.wait(lock);
            }
            if (!m_running.load() || m_queue.empty())
                break;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        // The lock is released here, so a task may post to its own worker without deadlock.
        task();
    }
    std::fprintf(stderr, "qimo / QueTrd Finish [:%s]...\n", thread_text().c_str());
}

} // namespace qimo
