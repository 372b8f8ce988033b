// Process-wide owner of a backend's ports: one worker thread and task queue per open socket.
#include "backends/qimo/PortManager.h"

#include "backends/qimo/IoContext.h"
#include "backends/qimo/_Serial_Helper.h"
#include "backends/qimo/_Tcp_c_helper.h"
#include "backends/qimo/_Udp_c_helper.h"
#include "platform/ThreadId.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>
#include <vector>

using qimo::IoResult;
using qimo::PortContext;

struct PortManager::Shared {
    mutable std::mutex portsMutex;
    std::map<std::string, std::shared_ptr<PortContext>> ports;
    std::atomic<uint8_t> running{1};

    std::mutex removalMutex;
    std::condition_variable removalCv;
    int removalsPending = 0;
};

namespace {

// Posting a task and every way of stopping a port wake the worker at once; the timed wait is
// only a safety net, so idle ports cost nothing.
constexpr auto kIdleWait = std::chrono::milliseconds(1000);
constexpr auto kTaskPause = std::chrono::microseconds(100);

// Status lines go straight to the console, one write per line so threads do not interleave.
void writeLine(std::FILE* stream, const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

std::string threadIdText()
{
    return std::to_string(platform::currentThreadId());
}

} // namespace

PortManager& PortManager::instance()
{
    static PortManager g_manager;
    return g_manager;
}

PortManager::PortManager() : m_shared(std::make_shared<Shared>())
{
    writeLine(stdout, "PortManager Tid:" + threadIdText() + "\n");
}

PortManager::~PortManager()
{
    if (m_shared->running.exchange(0) != 0) {
        const auto caller = std::this_thread::get_id();
        std::thread stopper([this, caller] { stopPorts(*m_shared, caller); });
        stopper.join();
    }
    std::unique_lock<std::mutex> lock(m_shared->removalMutex);
    m_shared->removalCv.wait(lock, [this] { return m_shared->removalsPending == 0; });
}

std::shared_ptr<PortContext> PortManager::createTcp(int remotePort, const std::string& remoteAddress,
                                                    const std::string& localAddress, IoResult& error)
{
    return openPort(
        "",
        [&] {
            return std::make_shared<qimo::_Tcp_c_helper>(remotePort, remoteAddress, localAddress,
                                                         qimo::IoContext::shared());
        },
        error);
}

std::shared_ptr<PortContext> PortManager::createUdp(uint16_t localPort, const std::string& localAddress,
                                                    IoResult& error)
{
    const std::string key = localAddress + ":" + std::to_string(localPort);
    return openPort(
        key, [&] { return std::make_shared<qimo::_Udp_c_helper>(localPort, localAddress, qimo::IoContext::shared()); },
        error);
}

std::shared_ptr<PortContext> PortManager::createSerial(const std::string& portName, IoResult& error)
{
    return makeSerialPort(portName, error);
}

std::shared_ptr<PortContext> PortManager::makeSerialPort(const std::string& portName, IoResult& error)
{
    return openPort(
        portName, [&] { return std::make_shared<qimo::_Serial_Helper>(portName); }, error);
}

bool PortManager::isLive(const PortContext& context)
{
    return !context.isStopped() && context.m_helper && context.m_helper->isOpen();
}

std::shared_ptr<PortContext> PortManager::openPort(const std::string& reuseKey, const HelperFactory& makeHelper,
                                                   IoResult& error)
{
    std::lock_guard<std::mutex> lock(m_shared->portsMutex);
    if (!reuseKey.empty()) {
        const auto it = m_shared->ports.find(reuseKey);
        // A port being removed is not handed out again: its socket is about to close.
        if (it != m_shared->ports.end() && isLive(*it->second))
            return it->second;
    }

    std::shared_ptr<qimo::_Icom_helper> helper;
    IoResult opened;
    // Asio's first socket makes the I/O context's reactor, which throws when the process is out
    // of descriptors; that is an open failure like any other.
    try {
        helper = makeHelper ? makeHelper() : nullptr;
        if (helper)
            helper->open(opened);
    } catch (const std::system_error& e) {
        opened.code = e.code().value() > 0 ? e.code().value() : EIO;
        opened.text = std::string("open: ") + e.what();
    } catch (const std::exception& e) {
        opened.code = EIO;
        opened.text = std::string("open: ") + e.what();
    }
    if (!helper && opened.code == 0) {
        opened.code = EINVAL;
        opened.text = "open: no socket helper";
    }
    if (opened.code != 0) {
        error = opened;
        return nullptr;
    }

    const std::string key = helper->endpointText();
    const auto it = m_shared->ports.find(key);
    if (it != m_shared->ports.end() && isLive(*it->second)) {
        helper->close();
        error.code = EADDRINUSE;
        error.text = "register: a live port is registered as " + key;
        return nullptr;
    }

    auto context = PortContext::create(key);
    context->m_helper = helper;
    context->m_workerDone = false;
    try {
        context->m_worker = std::thread(portWorker, m_shared, context);
    } catch (const std::system_error& e) {
        context->m_workerDone = true;
        helper->close();
        error.code = e.code().value() > 0 ? e.code().value() : EAGAIN;
        error.text = std::string("thread: ") + e.what();
        return nullptr;
    }
    // Replaces only a dead entry (stopped, or its socket closed); its own removal leaves ours alone.
    m_shared->ports[key] = context;
    return context;
}

void PortManager::portWorker(std::shared_ptr<Shared> shared, std::shared_ptr<PortContext> context)
{
    context->m_workerId = std::this_thread::get_id();
    while (shared->running.load() != 0 && !context->isStopped()) {
        if (!context->m_helper->isOpen()) {
            writeLine(stderr, context->key() + ". Catch Close Signal...\n");
            break;
        }
        PortContext::Task task = context->waitTake(kIdleWait);
        if (task) {
            runTask(task, context->key());
            task = nullptr;
            std::this_thread::sleep_for(kTaskPause);
        }
    }
    context->markWorkerDone();
    writeLine(stdout, "*******> StopWork. tid=" + threadIdText() + ". " + context->key() + "\n");
}

void PortManager::runTask(const PortContext::Task& task, const std::string& key)
{
    // One bad device datagram or GUI message must not end the backend.
    try {
        task();
    } catch (const std::exception& e) {
        writeLine(stderr, "ERROR task on port " + key + " failed: " + e.what() + "\n");
    } catch (...) {
        writeLine(stderr, "ERROR task on port " + key + " failed: unknown exception\n");
    }
}

void PortManager::finishRemoval(Shared& shared, const std::shared_ptr<PortContext>& context)
{
    context->wake();
    if (context->m_worker.joinable() && !context->onWorker())
        context->m_worker.join();
    else
        context->waitWorkerDone();
    auto dropped = context->discardTasks();
    dropped.clear();
    context->clearBuffer();
    // Closed only now that the worker no longer touches the socket.
    if (context->m_helper)
        context->m_helper->close();
    std::lock_guard<std::mutex> lock(shared.portsMutex);
    const auto it = shared.ports.find(context->key());
    if (it != shared.ports.end() && it->second == context)
        shared.ports.erase(it);
    writeLine(stderr, "=======> End Remove port. " + context->key() + "\n");
}

void PortManager::removePort(const std::shared_ptr<PortContext>& context)
{
    if (!context || context->m_stopped.exchange(1) != 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_shared->removalMutex);
        ++m_shared->removalsPending;
    }
    std::shared_ptr<Shared> shared = m_shared;
    auto done = [shared] {
        {
            std::lock_guard<std::mutex> lock(shared->removalMutex);
            --shared->removalsPending;
        }
        shared->removalCv.notify_all();
    };
    try {
        std::thread([shared, context, done] {
            finishRemoval(*shared, context);
            done();
        }).detach();
    } catch (const std::system_error& e) {
        writeLine(stderr, "ERROR remove port " + context->key() + ": " + e.what() + "\n");
        done();
    }
}

void PortManager::removePortAndWait(const std::shared_ptr<PortContext>& context)
{
    if (!context)
        return;
    if (context->onWorker()) {
        removePort(context);
        return;
    }
    if (context->m_stopped.exchange(1) == 0) {
        finishRemoval(*m_shared, context);
        return;
    }
    // Already stopped by somebody else: still make sure its worker is out of its loop.
    context->wake();
    context->waitWorkerDone();
}

void PortManager::stopAll(const std::function<void()>& done)
{
    if (m_shared->running.exchange(0) == 0)
        return;
    const auto caller = std::this_thread::get_id();
    std::thread stopper([this, caller] { stopPorts(*m_shared, caller); });
    stopper.join();
    if (done)
        done();
}

void PortManager::stopPorts(Shared& shared, std::thread::id caller)
{
    std::map<std::string, std::shared_ptr<PortContext>> copy;
    {
        std::lock_guard<std::mutex> lock(shared.portsMutex);
        copy = shared.ports;
    }
    for (auto& entry : copy) {
        PortContext& context = *entry.second;
        // A port whose removal is under way is joined by its removal thread.
        if (context.m_stopped.exchange(1) != 0)
            continue;
        auto dropped = context.discardTasks();
        dropped.clear();
        context.clearBuffer();
        context.wake();
        if (context.m_worker.joinable() && context.m_worker.get_id() == caller)
            continue; // called from this port's own task: its socket closes with the context
        if (context.m_worker.joinable())
            context.m_worker.join();
        if (context.m_helper && context.m_helper->isOpen()) {
            context.m_helper->close();
            writeLine(stderr, "Stop Port. " + entry.first + "\n");
        }
    }
    std::lock_guard<std::mutex> lock(shared.portsMutex);
    shared.ports.clear();
}

std::size_t PortManager::portCount() const
{
    std::lock_guard<std::mutex> lock(m_shared->portsMutex);
    return m_shared->ports.size();
}

std::shared_ptr<PortContext> PortManager::find(const std::string& key) const
{
    std::lock_guard<std::mutex> lock(m_shared->portsMutex);
    const auto it = m_shared->ports.find(key);
    return it == m_shared->ports.end() ? nullptr : it->second;
}

bool PortManager::isRunning() const
{
    return m_shared->running.load() != 0;
}
