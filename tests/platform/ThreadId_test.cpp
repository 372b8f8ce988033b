/*
 * Checks that the main thread's id equals the process id, as on Linux, and another thread's is
 * positive and different.
 */
#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

#include "platform/ThreadId.h"

TEST(ThreadId, MainThreadIsProcessIdAndOthersDiffer)
{
    const long long main = platform::currentThreadId();
    EXPECT_EQ(main, static_cast<long long>(getpid()));
    long long other = 0;
    std::thread([&] { other = platform::currentThreadId(); }).join();
    EXPECT_GT(other, 0);
    EXPECT_NE(other, main);
}
