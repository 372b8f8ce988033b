// A run loop's wait: queued work, a stop and the deadline each end it.
#include "backends/qimo/LoopWait.h"

#include "tests/support/PollUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using fakes::pollUntil;
using qimo::LoopWait;

namespace {

// One wait on a thread of its own, for an hour unless something ends it.
struct Waiter {
    LoopWait wait;
    std::atomic<bool> started{false};
    std::atomic<int> result{-1}; // -1 still waiting, 0 stopped, 1 woken
    std::thread thread;

    void start()
    {
        thread = std::thread([this] {
            started = true;
            result = wait.waitUntil(LoopWait::Clock::now() + 1h) ? 1 : 0;
        });
        ASSERT_TRUE(pollUntil([&] { return started.load(); }));
    }
    ~Waiter()
    {
        wait.stop();
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

TEST(LoopWaitTest, QueuedWorkWakesTheWaitAndRunsOnTheWaitingThread)
{
    Waiter w;
    w.start();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    ASSERT_TRUE(w.wait.post([&] {
        ranOn = std::this_thread::get_id();
        ran = true;
    }));
    ASSERT_TRUE(pollUntil([&] { return w.result.load() == 1; }, 10s));
    EXPECT_TRUE(ran.load());
    EXPECT_EQ(ranOn, w.thread.get_id());
}

TEST(LoopWaitTest, AStopEndsTheWaitAndEveryLaterOneAndDropsQueuedWork)
{
    Waiter w;
    w.start();
    w.wait.stop();
    ASSERT_TRUE(pollUntil([&] { return w.result.load() == 0; }, 10s));

    int ran = 0;
    EXPECT_FALSE(w.wait.post([&] { ++ran; }));
    EXPECT_FALSE(w.wait.waitUntil(LoopWait::Clock::now() + 1h));
    EXPECT_TRUE(w.wait.isStopped());
    EXPECT_EQ(ran, 0);
}

TEST(LoopWaitTest, WorkQueuedBeforeTheWaitRunsInOrderAndTheDeadlineEndsAnIdleWait)
{
    LoopWait wait;
    std::vector<int> order;
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(wait.post([&order, i] { order.push_back(i); }));
    EXPECT_TRUE(wait.waitUntil(LoopWait::Clock::now() + 1h));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));

    // Nothing queued: the wait ends at its deadline (here one already past) with nothing run.
    EXPECT_TRUE(wait.waitUntil(LoopWait::Clock::now() - 1ms));
    EXPECT_EQ(order.size(), 3u);
    EXPECT_FALSE(wait.post(nullptr));
}
