// A session's tasks on its ports: nothing runs once the session closed, close waits for what runs,
// and a task may close its own session.
#include "backends/qimo/PortManager.h"
#include "backends/qimo/SessionTasks.h"

#include "tests/support/Gate.h"
#include "tests/support/PollUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

using fakes::pollUntil;
using qimo::IoResult;
using qimo::PortContext;

namespace {

// A helper with no socket, so the port is only a worker and a queue.
class QueueOnly : public qimo::_Icom_helper
{
public:
    // The name is used as the endpoint text, the same text the tests later hand to the manager's
    // find.
    explicit QueueOnly(std::string name) : m_name(std::move(name)) {}
    std::string endpointText() override { return m_name; }
    bool isOpen() override { return m_open.load(); }
    // Leaves the result at its default code 0, which openPort below takes as success.
    void open(IoResult&) override { m_open = true; }
    void close() override { m_open = false; }

private:
    std::string m_name;
    // Atomic because the flag can be set on one thread and read on another.
    std::atomic<bool> m_open{false};
};

// Opens a port whose helper does no input or output, so a test sees just the posting, running and
// dropping of tasks.
std::shared_ptr<PortContext> openPort(PortManager& manager, const std::string& name)
{
    IoResult r;
    auto port = manager.openPort(
        "", [&] { return std::make_shared<QueueOnly>(name); }, r);
    // A value-returning function cannot use ASSERT, so a failure is noted here and the callers
    // assert the pointer themselves.
    EXPECT_EQ(r.code, 0) << r.text;
    return port;
}

} // namespace

TEST(SessionTasks, TasksRunInOrderUntilCloseThenNoneRunsAndTheirPortsAreGone)
{
    PortManager manager;
    auto port = openPort(manager, "mem:tasks");
    ASSERT_TRUE(port);
    // Declared outside the inner block so that it outlives the session and can be read once the
    // session is destroyed.
    std::atomic<int> ran{0};
    {
        qimo::SessionTasks tasks(manager);
        // fetch_add returns the count before the addition, so task i passes only if exactly i
        // tasks ran before it: 0, 1, 2. The index is captured by value because the loop changes
        // it.
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(tasks.post(port, [&ran, i] { EXPECT_EQ(ran.fetch_add(1), i); }));
        // Closing drops tasks that are still queued, so all three must have run first.
        ASSERT_TRUE(pollUntil([&] { return ran.load() == 3; }));
        tasks.close();
        EXPECT_FALSE(tasks.isOpen());
        EXPECT_FALSE(tasks.post(port, [&ran] { ++ran; })) << "a closed session takes no task";
        EXPECT_TRUE(port->isStopped()) << "close removes the ports the session posted to";
        EXPECT_EQ(manager.find("mem:tasks"), nullptr);
    }
    // The refused task would have made this 4. The check comes after the destructor, so it covers
    // destroying a session that is already closed too.
    EXPECT_EQ(ran.load(), 3);
    // A fresh, open session, so the refusal can come from the null port and not from a closed
    // session.
    qimo::SessionTasks other(manager);
    EXPECT_FALSE(other.post(nullptr, [] {}));
}

TEST(SessionTasks, CloseWaitsForTheRunningTaskAndDropsTheQueuedOnes)
{
    PortManager manager;
    auto port = openPort(manager, "mem:wait");
    ASSERT_TRUE(port);
    qimo::SessionTasks tasks(manager);
    // The first gate reports that the worker is inside the task, the second holds it there.
    fakes::Gate started, release;
    std::atomic<bool> closeReturned{false};
    // Starts as true so that a first task that never reaches its store fails the check at the end.
    std::atomic<bool> sawCloseReturned{true};
    // The queued task will hold the last strong reference, so the weak pointer expires exactly
    // when that task object is destroyed.
    auto queuedCapture = std::make_shared<int>(0);
    std::weak_ptr<int> queuedWatch = queuedCapture;
    std::atomic<bool> queuedRan{false};
    ASSERT_TRUE(tasks.post(port, [&] {
        started.open();
        release.wait();
        sawCloseReturned = closeReturned.load();
    }));
    ASSERT_TRUE(tasks.post(port, [&, queuedCapture] { queuedRan = true; }));
    queuedCapture.reset();
    // Without this wait, close could find the first task still queued and drop it, and nothing
    // would be running to wait for.
    started.wait();

    // Close blocks until the running task ends, and that task needs this thread to open the gate,
    // so close gets a thread of its own.
    std::thread closer([&] {
        tasks.close();
        closeReturned = true;
    });
    // The gate may open only after close has begun; otherwise the queued task could run before the
    // session shuts.
    ASSERT_TRUE(pollUntil([&] { return !tasks.isOpen(); }));
    release.open();
    closer.join();
    EXPECT_FALSE(sawCloseReturned.load()) << "close returned while the session's task still ran";
    EXPECT_FALSE(queuedRan.load());
    EXPECT_TRUE(queuedWatch.expired()) << "a dropped task keeps nothing of the session alive";
}

TEST(SessionTasks, ATaskMayCloseItsOwnSessionAndATaskOnAnotherPortIsWaitedFor)
{
    PortManager manager;
    auto first = openPort(manager, "mem:self");
    // Two ports are needed because the task on the first blocks until the one on the second has
    // ended.
    auto second = openPort(manager, "mem:other");
    ASSERT_TRUE(first && second);
    qimo::SessionTasks tasks(manager);
    fakes::Gate otherStarted, releaseOther;
    std::atomic<bool> otherDone{false};
    std::atomic<bool> closedInside{false};
    std::thread releaser;
    ASSERT_TRUE(tasks.post(second, [&] {
        otherStarted.open();
        releaseOther.wait();
        otherDone = true;
    }));
    // The second port's task must already be running, or close could drop it and otherDone would
    // stay false.
    otherStarted.wait();
    ASSERT_TRUE(tasks.post(first, [&] {
        // The worker of the first port is about to block in close, so another thread has to let
        // the second task finish.
        releaser = std::thread([&] {
            // The other task ends only once close has begun inside this one.
            pollUntil([&] { return !tasks.isOpen(); });
            releaseOther.open();
        });
        tasks.close();
        // Becomes true only if the other task had finished by the time close returned.
        closedInside = otherDone.load();
    }));
    // The result is kept and asserted after the join, because leaving the test with a joinable
    // thread would end the process.
    const bool closed = pollUntil([&] { return closedInside.load(); });
    if (releaser.joinable())
        releaser.join();
    ASSERT_TRUE(closed);
    EXPECT_TRUE(first->isStopped());
    EXPECT_TRUE(second->isStopped());
}
