// Threads a session starts and does not join itself; the program waits for them before it ends.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace qimo {

class DetachedThreads
{
public:
    DetachedThreads() = default;
    // Waits for every thread still running.
    ~DetachedThreads();
    DetachedThreads(const DetachedThreads&) = delete;
    DetachedThreads& operator=(const DetachedThreads&) = delete;

    // Runs fn on a detached thread; an exception escaping fn is written to the error output.
    // False (nothing runs) when no thread could be started.
    bool start(std::function<void()> fn);
    // Returns once no thread started here runs any more.
    void waitAll();
    int running() const;

private:
    void finished();

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
};

} // namespace qimo
