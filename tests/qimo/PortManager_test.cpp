// Port manager: task order, removal, stop-all and failing tasks, with an in-memory helper.
#include "backends/qimo/PortManager.h"
#include "backends/qimo/_Udp_c_helper.h"

#include "tests/support/Gate.h"
#include "tests/support/PollUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <vector>

using fakes::pollUntil;
using qimo::IoResult;
using qimo::PortContext;

namespace {

// A helper with no socket: open/close flip a flag; it notes when close came while a task ran.
class MemoryHelper : public qimo::_Icom_helper
{
public:
    // A nonzero openError makes open fail with that code and leaves the helper closed.
    explicit MemoryHelper(std::string name, int openError = 0) : m_name(std::move(name)), m_openError(openError) {}

    std::string endpointText() override { return m_name; }
    bool isOpen() override { return m_open.load(); }
    void open(IoResult& r) override
    {
        if (m_openError != 0) {
            r.code = m_openError;
            r.text = "open: refused";
            return;
        }
        m_open = true;
    }
    void close() override
    {
        // The tests' own tasks set m_taskRunning, so a close that overlaps a running task leaves a
        // mark that can be checked afterwards.
        if (m_taskRunning.load())
            m_closedDuringTask = true;
        m_open = false;
        ++m_closes;
    }

    // Atomic because the test thread, the port's worker and a removing thread may touch them at
    // the same time.
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_taskRunning{false};
    std::atomic<bool> m_closedDuringTask{false};
    std::atomic<int> m_closes{0};

private:
    std::string m_name;
    int m_openError;
};

// Keeps the test's own references, so the helper's flags stay readable after the port is gone. The
// context reference counts in use_count, which the removal test relies on.
struct Opened {
    std::shared_ptr<PortContext> context;
    std::shared_ptr<MemoryHelper> helper;
};

// An empty reuseKey asks for a new port, whose key then comes from the helper's endpointText. If a
// live port is reused, the factory is not called and the helper returned here belongs to no port.
Opened openMemory(PortManager& manager, const std::string& name, const std::string& reuseKey = "")
{
    auto helper = std::make_shared<MemoryHelper>(name);
    IoResult r;
    auto context = manager.openPort(
        reuseKey, [&] { return helper; }, r);
    EXPECT_EQ(r.code, 0) << r.text;
    return {context, helper};
}

// The registered context of that key, or null once nothing is registered there.
bool registeredAs(PortManager& m, const std::string& key, const std::shared_ptr<PortContext>& c)
{
    return m.find(key) == c;
}

} // namespace

TEST(PortManagerTest, TasksRunInPostOrderOnThePortsOwnWorker)
{
    PortManager manager;
    auto port = openMemory(manager, "mem:1");
    ASSERT_TRUE(port.context);
    EXPECT_EQ(port.context->key(), "mem:1");

    // Guards both vectors: the worker appends to them while the test thread polls the size.
    std::mutex m;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
    for (const char* name : {"A", "B", "C"}) {
        port.context->post([&, name] {
            std::lock_guard<std::mutex> l(m);
            order.push_back(name);
            threads.push_back(std::this_thread::get_id());
            EXPECT_TRUE(port.context->onWorker());
        });
    }
    ASSERT_TRUE(pollUntil([&] {
        std::lock_guard<std::mutex> l(m);
        return order.size() == 3;
    }));
    std::lock_guard<std::mutex> l(m);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    // One foreign thread id for the three tasks shows a single worker, not a thread per task and
    // not the caller.
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_EQ(threads[0], threads[1]);
    EXPECT_EQ(threads[1], threads[2]);
    EXPECT_FALSE(port.context->onWorker());
}

TEST(PortManagerTest, ThrowingTaskIsReportedAndTheWorkerGoesOn)
{
    PortManager manager;
    auto port = openMemory(manager, "mem:throw");
    std::atomic<bool> after{false};
    testing::internal::CaptureStderr();
    port.context->post([] { throw std::runtime_error("bad datagram"); });
    // An int is no std::exception, so it carries no message and takes the "unknown exception"
    // path.
    port.context->post([] { throw 42; });
    port.context->post([&] { after = true; });
    // Tasks run in order, so once the third has run, the reports of the two before it have been
    // written.
    const bool ran = pollUntil([&] { return after.load(); });
    // The capture ends before the first assertion, which could return early and leave stderr
    // redirected.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ran);
    EXPECT_NE(err.find("ERROR task on port mem:throw failed: bad datagram"), std::string::npos) << err;
    EXPECT_NE(err.find("unknown exception"), std::string::npos) << err;
}

TEST(PortManagerTest, FailedOpenRegistersNothing)
{
    PortManager manager;
    IoResult r;
    auto context = manager.openPort(
        "", [] { return std::make_shared<MemoryHelper>("mem:x", 13); }, r);
    EXPECT_EQ(context, nullptr);
    // The helper's code and text come through unchanged, so the caller sees why the open failed.
    EXPECT_EQ(r.code, 13);
    EXPECT_EQ(r.text, "open: refused");
    EXPECT_EQ(manager.portCount(), 0u);
}

TEST(PortManagerTest, ReuseKeyHandsOutTheLivePortAndNeverReplacesIt)
{
    PortManager manager;
    auto first = openMemory(manager, "mem:7", "mem:7");
    // Counts factory calls: with a live port under the key, no second helper may even be made.
    int made = 0;
    IoResult r;
    auto again = manager.openPort(
        "mem:7",
        [&] {
            ++made;
            return std::make_shared<MemoryHelper>("mem:7");
        },
        r);
    EXPECT_EQ(again, first.context);
    EXPECT_EQ(made, 0);

    // Without reuse, a second live port of the same key is refused, not swapped in.
    auto clash = manager.openPort(
        "", [] { return std::make_shared<MemoryHelper>("mem:7"); }, r);
    EXPECT_EQ(clash, nullptr);
    // The clash shows only through the new helper's endpointText, since no reuse key was given.
    EXPECT_EQ(r.code, EADDRINUSE);
    EXPECT_TRUE(registeredAs(manager, "mem:7", first.context));
    EXPECT_EQ(manager.portCount(), 1u);
}

TEST(PortManagerTest, RemovalClosesOnlyAfterTheRunningTaskEnded)
{
    PortManager manager;
    auto port = openMemory(manager, "mem:rm", "mem:rm");
    fakes::Gate gate;
    std::atomic<bool> started{false};
    std::atomic<bool> queuedRan{false};
    // Holds the worker inside a task until the gate opens, so the removal below is certain to
    // begin while a task runs.
    port.context->post([&] {
        port.helper->m_taskRunning = true;
        started = true;
        gate.wait();
        port.helper->m_taskRunning = false;
    });
    // Waits behind the blocked task; the removal has to discard it instead of running it.
    port.context->post([&] { queuedRan = true; });
    ASSERT_TRUE(pollUntil([&] { return started.load(); }));

    testing::internal::CaptureStderr();
    // Must return at once: this same thread opens the gate later, so waiting here for the task
    // would never end.
    manager.removePort(port.context);
    manager.removePort(port.context); // already under way: nothing more happens

    // While the old port is being removed, the same key gives a fresh port.
    auto fresh = openMemory(manager, "mem:rm", "mem:rm");
    ASSERT_TRUE(fresh.context);
    EXPECT_NE(fresh.context, port.context);

    gate.open();
    // The removal thread lets go of the context when it is done.
    const bool finished = pollUntil([&] { return port.context.use_count() == 1; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(finished);
    // One line for two calls shows that the second did not start another removal.
    EXPECT_EQ(err, "=======> End Remove port. mem:rm\n");
    EXPECT_EQ(port.helper->m_closes.load(), 1);
    EXPECT_FALSE(port.helper->m_closedDuringTask.load());
    EXPECT_FALSE(queuedRan.load());
    // The removal erased its own entry only: the fresh port stays registered.
    EXPECT_TRUE(pollUntil([&] { return registeredAs(manager, "mem:rm", fresh.context); }));
    // The old port's late close must not reach the helper of the new port with the same key.
    EXPECT_TRUE(fresh.helper->isOpen());
}

TEST(PortManagerTest, RemovalLineNamesTheKeyOnce)
{
    PortManager manager;
    auto port = openMemory(manager, "mem:once");
    testing::internal::CaptureStderr();
    // Waits for the removal, so its line is already in the capture; the two calls after it find
    // the port removed and print nothing.
    manager.removePortAndWait(port.context);
    manager.removePort(port.context);
    manager.removePortAndWait(port.context);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "=======> End Remove port. mem:once\n";
    EXPECT_EQ(err, line);
    EXPECT_EQ(manager.portCount(), 0u);
    EXPECT_FALSE(port.helper->isOpen());
}

TEST(PortManagerTest, TaskMayRemoveItsOwnPort)
{
    PortManager manager;
    auto port = openMemory(manager, "mem:self");
    // A shared pointer in the task would make the context's queue keep its own context alive.
    std::weak_ptr<PortContext> weak = port.context;
    port.context->post([&manager, weak] {
        if (auto self = weak.lock())
            manager.removePortAndWait(self); // on its own worker this must not wait for itself
    });
    EXPECT_TRUE(pollUntil([&] { return manager.portCount() == 0; }));
    // A count of zero does not show that the worker has finished, so the test waits for it before
    // it reads the number of closes.
    port.context->waitWorkerDone();
    EXPECT_EQ(port.helper->m_closes.load(), 1);
}

TEST(PortManagerTest, StopAllDropsQueuedTasksStopsPortsInKeyOrderAndCallsBackOnce)
{
    PortManager manager;
    // Opened as b, a, c, so that stopping in key order differs from stopping in order of creation.
    auto b = openMemory(manager, "mem:b");
    auto a = openMemory(manager, "mem:a");
    auto c = openMemory(manager, "mem:c");
    fakes::Gate gate;
    std::atomic<bool> started{false};
    std::atomic<int> queuedRan{0};
    a.context->post([&] {
        started = true;
        gate.wait();
    });
    // These wait behind the blocked task and must be dropped, so the count stays at 0 instead of
    // reaching 5.
    for (int i = 0; i < 5; ++i)
        a.context->post([&] { ++queuedRan; });
    ASSERT_TRUE(pollUntil([&] { return started.load(); }));

    int callbacks = 0;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // stopAll blocks this thread until the worker of mem:a ends, so another thread has to open the
    // gate, and only once the port is marked as stopped.
    std::thread releaser([&] {
        // Let stopAll find a busy worker; it has to wait for the running task.
        pollUntil([&] { return a.context->isStopped(); });
        gate.open();
    });
    manager.stopAll([&] { ++callbacks; });
    // Everything is stopped by now, so this call must not run its callback.
    manager.stopAll([&] { ++callbacks; });
    releaser.join();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(queuedRan.load(), 0);
    // Compared whole, so the order and the single line per port are both fixed.
    EXPECT_EQ(err, "Stop Port. mem:a\nStop Port. mem:b\nStop Port. mem:c\n");
    for (const char* key : {". mem:a\n", ". mem:b\n", ". mem:c\n"})
        EXPECT_NE(out.find(key), std::string::npos) << out;
    EXPECT_NE(out.find("*******> StopWork. tid="), std::string::npos);
    EXPECT_EQ(manager.portCount(), 0u);
    EXPECT_FALSE(manager.isRunning());
    for (auto* p : {&a, &b, &c})
        EXPECT_FALSE(p->helper->isOpen());

    // A stopped port takes no tasks; a port made after stopAll gets a worker that ends at once.
    std::atomic<bool> late{false};
    a.context->post([&] { late = true; });
    auto after = openMemory(manager, "mem:late");
    ASSERT_TRUE(after.context);
    after.context->post([&] { late = true; });
    // With the worker gone nothing can set the flag later, which makes the check below final.
    after.context->waitWorkerDone();
    EXPECT_FALSE(late.load());
}

TEST(PortManagerTest, ClosedSocketEndsItsWorker)
{
    PortManager manager;
    auto port = openMemory(manager, "mem:gone");
    testing::internal::CaptureStderr();
    // Clears the flag without calling close, as if the socket had been lost; the worker has to
    // notice it through isOpen.
    port.helper->m_open = false;
    port.context->waitWorkerDone();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "mem:gone. Catch Close Signal...\n");
    // It stays registered until removed, but the key is free for a live port again.
    EXPECT_EQ(manager.portCount(), 1u);
    // The reuse key matches the dead entry, but only an open port is handed out again, so a new
    // one takes its place.
    auto fresh = openMemory(manager, "mem:gone", "mem:gone");
    EXPECT_NE(fresh.context, port.context);
    EXPECT_TRUE(registeredAs(manager, "mem:gone", fresh.context));
}

TEST(PortManagerTest, DestructorStopsRunningPorts)
{
    // Declared outside the block so that the context and the helper can still be examined after
    // the manager is destroyed.
    std::shared_ptr<PortContext> kept;
    std::shared_ptr<MemoryHelper> helper;
    {
        PortManager manager;
        auto port = openMemory(manager, "mem:d");
        kept = port.context;
        helper = port.helper;
    }
    // The worker has been joined; the context outlives the manager safely.
    EXPECT_TRUE(kept->isStopped());
    EXPECT_FALSE(helper->isOpen());
    kept.reset();
}

TEST(PortManagerTest, BufferAppendConsumeClear)
{
    // Made without a manager, so no worker competes for the queue and the test can take the task
    // itself.
    auto context = PortContext::create("k");
    context->append("hello ");
    context->append("world");
    // Removes the six bytes of "hello " from the front. The later request for 100 exceeds the five
    // left and simply empties the buffer.
    context->consume(6);
    EXPECT_EQ(context->buffer(), "world");
    context->consume(100);
    EXPECT_EQ(context->buffer(), "");
    context->append("x");
    context->clearBuffer();
    EXPECT_EQ(context->buffer(), "");
    // No worker: post and take work as a plain queue.
    int ran = 0;
    context->post([&] { ++ran; });
    auto t = context->take();
    ASSERT_TRUE(t);
    t();
    EXPECT_EQ(ran, 1);
    // An empty queue gives an empty function at once instead of blocking.
    EXPECT_FALSE(context->take());
}

TEST(PortManagerTest, CreateUdpSharesItsKeyAndCreateTcpAlwaysOpensAnotherSocket)
{
    PortManager manager;
    // A free UDP port: bind one, note it, let it go.
    uint16_t free = 0;
    {
        IoResult r;
        auto probe = manager.createUdp(0, "127.0.0.1", r);
        ASSERT_TRUE(probe) << r.text;
        // The cast is unchecked and holds because createUdp uses this helper type; boundPort gives
        // the number the system chose for port 0.
        free = static_cast<qimo::_Udp_c_helper&>(*probe->helper()).boundPort();
        // Waits until the socket is closed, since the same port is bound again just below.
        manager.removePortAndWait(probe);
    }
    IoResult r;
    auto first = manager.createUdp(free, "127.0.0.1", r);
    auto second = manager.createUdp(free, "127.0.0.1", r);
    ASSERT_TRUE(first) << r.text;
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->key(), "127.0.0.1:" + std::to_string(free));

    // Nothing in this test listens on 6666, so both opens have to succeed without a connection.
    // Their keys differ although the arguments are the same.
    auto tcpA = manager.createTcp(6666, "127.0.0.1", "127.0.0.1", r);
    auto tcpB = manager.createTcp(6666, "127.0.0.1", "127.0.0.1", r);
    ASSERT_TRUE(tcpA && tcpB) << r.text;
    EXPECT_NE(tcpA->key(), tcpB->key());
    // One shared UDP port and two TCP ports; the probe was removed and the second createUdp added
    // nothing.
    EXPECT_EQ(manager.portCount(), 3u);

    IoResult bad;
    // 999 does not fit in one byte of an IPv4 address, so the open fails at the bind step and
    // registers nothing.
    EXPECT_EQ(manager.createUdp(free, "999.1.1.1", bad), nullptr);
    EXPECT_EQ(bad.code, EINVAL);
    EXPECT_EQ(bad.text.rfind("bind: ", 0), 0u) << bad.text;
    IoResult badTcp;
    EXPECT_EQ(manager.createTcp(6666, "127.0.0.1", "local", badTcp), nullptr);
    EXPECT_GT(badTcp.code, 0);
    EXPECT_EQ(manager.portCount(), 3u);
}

TEST(PortManagerTest, ATaskWaitingOnAnIdleSocketWakesForBytesWorkWakeAndRemoval)
{
    struct Case {
        const char* what;
        // Called on the test thread while the port's own worker sits in the wait.
        std::function<void(PortManager&, const std::shared_ptr<PortContext>&, uint16_t port)> wake;
    };
    const Case cases[] = {
        {"a datagram on the socket",
         [](PortManager&, const std::shared_ptr<PortContext>& ctx, uint16_t port) {
             // The port sends to its own bound number, so the datagram makes its own socket
             // readable.
             IoResult r;
             ctx->helper()->sendTo("x", r, "127.0.0.1", port);
         }},
        {"a task posted to the port", [](PortManager&, const std::shared_ptr<PortContext>& ctx,
                                         uint16_t) { ctx->post([] {}); }},
        {"a wake", [](PortManager&, const std::shared_ptr<PortContext>& ctx, uint16_t) { ctx->wake(); }},
        {"the port's removal",
         [](PortManager& m, const std::shared_ptr<PortContext>& ctx, uint16_t) { m.removePort(ctx); }},
    };
    for (const auto& c : cases) {
        PortManager manager;
        IoResult r;
        auto ctx = manager.createUdp(0, "127.0.0.1", r);
        ASSERT_TRUE(ctx) << r.text;
        const uint16_t port = static_cast<qimo::_Udp_c_helper&>(*ctx->helper()).boundPort();
        std::atomic<bool> waiting{false};
        std::atomic<bool> woken{false};
        // A minute unless something ends the wait: only a real wake passes the check below.
        ctx->post([&] {
            waiting = true;
            ctx->waitReadableOrPosted(60000);
            woken = true;
        });
        // The flag is set just before the wait begins, so a wake may arrive a moment early; it
        // must be remembered, not lost.
        ASSERT_TRUE(pollUntil([&] { return waiting.load(); })) << c.what;
        c.wake(manager, ctx, port);
        EXPECT_TRUE(pollUntil([&] { return woken.load(); }, std::chrono::seconds(10))) << c.what;
        // Ends the worker before the flags and ctx, which its task holds by reference, go out of
        // scope. In the removal case it joins a removal already under way.
        manager.removePortAndWait(ctx);
    }
}
