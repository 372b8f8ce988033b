// One worker of a thread pool: runs queued tasks in order on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "backends/baselib/nocopyable.h"
#include "backends/baselib/thread_pool.h"

namespace qimo {

class thread_pool::_Que_thread : public nocopyable
{
public:
    // Starts the worker; a thread that cannot start raises std::system_error.
    _Que_thread();
    ~_Que_thread();

    // Appends a task and wakes the worker; false once the worker is stopped.
    bool post(std::function<void()> task);
    // Clears the running flag, wakes the worker and joins it. Tasks still queued are dropped.
    void stop();
    bool running() const { return m_running.load(); }

private:
    void run();

    std::atomic<bool> m_running{true};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_queue;
    std::thread m_thread;
};

} // namespace qimo
