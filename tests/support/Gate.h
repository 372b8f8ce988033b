// A gate a task waits on, so a test controls when a running task ends.
#pragma once

#include <condition_variable>
#include <mutex>

namespace fakes {

class Gate
{
public:
    void open()
    {
        {
            std::lock_guard<std::mutex> l(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> l(m_mutex);
        m_cv.wait(l, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

} // namespace fakes
