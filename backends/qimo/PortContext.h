// One open port of the port manager: its socket helper, receive buffer, task queue and worker.
#pragma once

#include "backends/qimo/_Icom_helper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class PortManager;

namespace qimo {

// Always held by shared pointer. The port manager gives it its helper and worker; every other
// user posts tasks, which the worker runs one at a time in the order posted.
class PortContext
{
public:
    using Task = std::function<void()>;

    static std::shared_ptr<PortContext> create(const std::string& key);
    // Joins the worker, or detaches it when the last holder is the worker itself.
    ~PortContext();

    PortContext(const PortContext&) = delete;
    PortContext& operator=(const PortContext&) = delete;

    // Task queue. Callable from any thread; a stopped port takes no more tasks.
    void post(Task task);
    Task take();
    // True while tasks wait in the queue (a task that waits on its socket gives way to them).
    bool hasQueuedTasks();
    // For a task on the worker: blocks up to ms until the socket has bytes, a task is posted or
    // the port is woken, so a task waiting on an idle socket costs nothing and still gives way
    // to newly posted work at once.
    void waitReadableOrPosted(int ms);
    // Wakes the worker's wait and a task in waitReadableOrPosted (a stop, a change to look at).
    void wake();

    // Receive buffer, each step under its own lock.
    void append(const std::string& bytes);
    std::string buffer() const;
    void consume(std::size_t n);
    void clearBuffer();

    const std::string& key() const { return m_key; }
    const std::shared_ptr<_Icom_helper>& helper() const { return m_helper; }
    bool isStopped() const { return m_stopped.load() != 0; }
    // Set by a device task for as long as it uses the port; the manager never reads it.
    std::atomic<uint8_t>& inUse() { return m_inUse; }
    // Free for the tasks of this port (for example a per-device reply map).
    std::mutex& userMutex() { return m_userMutex; }
    // True on the port's own worker thread.
    bool onWorker() const;
    // Blocks until the worker has left its loop (at once when it never ran or already left).
    void waitWorkerDone();

private:
    friend class ::PortManager;

    explicit PortContext(std::string key);

    // Waits up to `limit` for a task, returning early when the port stops.
    Task waitTake(std::chrono::milliseconds limit);
    std::deque<Task> discardTasks();
    void markWorkerDone();
    void signalWakeFd();

    std::atomic<uint8_t> m_stopped{0};
    std::atomic<uint8_t> m_inUse{0};
    std::shared_ptr<_Icom_helper> m_helper;
    std::string m_rxBuffer;
    std::string m_key;
    std::deque<Task> m_tasks;
    mutable std::mutex m_bufferMutex;
    std::mutex m_queueMutex;
    std::condition_variable m_queueCv;
    std::mutex m_userMutex;
    std::thread m_worker;
    std::atomic<std::thread::id> m_workerId{};
    bool m_workerDone = true; // under m_queueMutex
    std::condition_variable m_doneCv;
    int m_wakeFd = -1; // an eventfd that post and wake signal; -1 when it could not be made
};

// How every user outside the port manager holds a port.
using PortPtr = std::shared_ptr<PortContext>;

} // namespace qimo
