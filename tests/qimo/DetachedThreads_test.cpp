// Threads a session leaves running: the program's wait for them, and a task that throws.
#include "backends/qimo/DetachedThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

TEST(DetachedThreads, WaitAllReturnsOnlyAfterEveryTaskAndItsCapturesAreGone)
{
    qimo::DetachedThreads threads;
    std::atomic<int> done{0};
    auto token = std::make_shared<int>(0);
    // Watches the shared int without keeping it alive, so it expires only when the last captured
    // copy is destroyed.
    std::weak_ptr<int> watch = token;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(threads.start([&done, token] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        }));
    // Drops the test's own reference; from here on only the tasks hold the int.
    token.reset();
    threads.waitAll();
    EXPECT_EQ(done.load(), 4);
    EXPECT_EQ(threads.running(), 0);
    EXPECT_TRUE(watch.expired());
}

TEST(DetachedThreads, ATaskThatThrowsEndsOnlyItself)
{
    qimo::DetachedThreads threads;
    std::atomic<bool> after{false};
    // An exception that leaves a thread's function ends the whole program, so it has to be caught
    // around the task.
    ASSERT_TRUE(threads.start([] { throw std::runtime_error("bad file"); }));
    ASSERT_TRUE(threads.start([&] { after = true; }));
    threads.waitAll();
    EXPECT_TRUE(after.load());
}

} // namespace
