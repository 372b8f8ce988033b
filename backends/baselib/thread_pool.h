// A fixed set of queue workers; the communicator and the event bus each own one.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "backends/baselib/nocopyable.h"

namespace qimo {

class thread_pool : public nocopyable
{
public:
    class _Que_thread;

    // Starts count workers; a thread that cannot start raises std::system_error.
    explicit thread_pool(std::size_t count);
    ~thread_pool();

    // Stops and joins every worker, then forgets them; a second call finds nothing to join.
    void stop();
    std::size_t size() const;
    // Queues a task on worker index % size; false when the pool is stopped.
    bool post(std::size_t index, std::function<void()> task);

private:
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<_Que_thread>> m_workers;
};

} // namespace qimo
