// One open port of the port manager: its socket helper, receive buffer, task queue and worker.
#include "backends/qimo/PortContext.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace qimo {

namespace {
// Without an eventfd a waiting task only sees newly posted work this often.
constexpr int kFallbackWaitMs = 20;
} // namespace

// Holds a port's task queue and received bytes, with two ways to wake a waiting thread: a
// condition variable for one waiting for tasks, an eventfd for one waiting on the socket. Tasks
// enter at the back through post() and leave at the front through take() or waitTake(). Queue and
// receive buffer have separate mutexes.
std::shared_ptr<PortContext> PortContext::create(const std::string& key)
{
    return std::shared_ptr<PortContext>(new PortContext(key));
}

PortContext::PortContext(std::string key) : m_key(std::move(key)), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

PortContext::~PortContext()
{
    if (m_worker.joinable()) {
        // The last reference can go away on the worker itself, and a thread cannot join itself.
        if (m_worker.get_id() == std::this_thread::get_id())
            m_worker.detach();
        else
            m_worker.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PortContext::signalWakeFd()
{
    if (m_wakeFd < 0)
        return;
    const uint64_t one = 1;
    // A full counter is already a pending wake: the result needs no look.
    (void)!::write(m_wakeFd, &one, sizeof one);
}

void PortContext::waitReadableOrPosted(int ms)
{
    const int fd = m_helper ? m_helper->pollHandle() : -1;
    if (m_wakeFd < 0 || fd < 0) {
        if (!hasQueuedTasks() && m_helper)
            m_helper->waitReadable(std::min(ms, kFallbackWaitMs));
        return;
    }
    // Reset first: a post from here on leaves the eventfd readable and ends the poll below.
    uint64_t count = 0;
    (void)!::read(m_wakeFd, &count, sizeof count);
    // The read may have cleared the signal of a task posted earlier, so the queue and the stop
    // flag are checked again before blocking.
    if (hasQueuedTasks() || isStopped())
        return;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    ::poll(fds, 2, ms < 0 ? 0 : ms);
}

void PortContext::post(Task task)
{
    if (!task || isStopped())
        return;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_tasks.push_back(std::move(task));
    }
    m_queueCv.notify_one();
    signalWakeFd();
}

bool PortContext::hasQueuedTasks()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return !m_tasks.empty();
}

PortContext::Task PortContext::take()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    if (m_tasks.empty())
        return {};
    Task t = std::move(m_tasks.front());
    m_tasks.pop_front();
    return t;
}

PortContext::Task PortContext::waitTake(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_queueCv.wait_for(lock, limit, [this] { return !m_tasks.empty() || isStopped(); });
    // A stop wins over queued work, which stays in place for discardTasks(). An empty result means
    // either a timeout or a stop.
    if (m_tasks.empty() || isStopped())
        return {};
    Task t = std::move(m_tasks.front());
    m_tasks.pop_front();
    return t;
}

// Hands the tasks to the caller so that their captures are destroyed after the lock is released.
std::deque<PortContext::Task> PortContext::discardTasks()
{
    std::deque<Task> dropped;
    std::lock_guard<std::mutex> lock(m_queueMutex);
    dropped.swap(m_tasks);
    return dropped;
}

void PortContext::wake()
{
    {
        // Empty on purpose: a waiter in waitTake() is now either before its check, and sees a stop
        // set earlier, or already asleep, and gets the notify. Without the lock the notify could
        // fall between the two and be lost.
        std::lock_guard<std::mutex> lock(m_queueMutex);
    }
    m_queueCv.notify_all();
    signalWakeFd();
}

void PortContext::markWorkerDone()
{
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        m_workerDone = true;
    }
    m_doneCv.notify_all();
}

void PortContext::waitWorkerDone()
{
    if (onWorker())
        return;
    std::unique_lock<std::mutex> lock(m_queueMutex);
    m_doneCv.wait(lock, [this] { return m_workerDone; });
}

bool PortContext::onWorker() const
{
    return m_workerId.load() == std::this_thread::get_id();
}

void PortContext::append(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    m_rxBuffer += bytes;
}

std::string PortContext::buffer() const
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    return m_rxBuffer;
}

void PortContext::consume(std::size_t n)
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    // Bytes appended since the caller's buffer() copy survive: copy 10, receive 4 more,
    // consume(10) leaves those 4. An n past the end just empties the buffer.
    m_rxBuffer.erase(0, n);
}

void PortContext::clearBuffer()
{
    std::lock_guard<std::mutex> lock(m_bufferMutex);
    m_rxBuffer.clear();
}

} // namespace qimo
