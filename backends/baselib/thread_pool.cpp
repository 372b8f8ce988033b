// A fixed set of queue workers.
#include "backends/baselib/thread_pool.h"

#include <cstdio>

#include "backends/baselib/ThreadText.h"
#include "backends/baselib/_Que_thread.h"

namespace qimo {

// Spreads tasks over a fixed set of queue workers. post and stop take the worker pointers under
// m_mutex but call the workers after releasing it, so a task still running during the join can
// call post or size without deadlock. Once stop has emptied the set, post returns false.
thread_pool::thread_pool(std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        m_workers.push_back(std::make_shared<_Que_thread>());
}

thread_pool::~thread_pool()
{
    stop();
    std::fprintf(stderr, "qimo / TPool [:%s]...\n", thread_text().c_str());
}

void thread_pool::stop()
{
    std::vector<std::shared_ptr<_Que_thread>> workers;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& w : workers)
        w->stop();
}

std::size_t thread_pool::size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_workers.size();
}

bool thread_pool::post(std::size_t index, std::function<void()> task)
{
    std::shared_ptr<_Que_thread> worker;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_workers.empty())
            return false;
        // With 3 workers, index 7 goes to worker 1. The shared pointer keeps the worker alive if
        // stop runs meanwhile.
        worker = m_workers[index % m_workers.size()];
    }
    return worker->post(std::move(task));
}

} // namespace qimo
