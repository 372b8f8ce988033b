/*
 * Checks a lock file that allows one running instance. Two lock objects compete for the same path,
 * first within this process and then against a forked child. The lock must pass on when its holder
 * releases it, is killed or is destroyed, even while a program started by the holder is still
 * running. Each test uses a temporary folder of its own, so the tests do not block each other.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/InstanceLock.h"
#include "tests/platform/LockInChild.h"
#include "tests/support/TempFolder.h"

// POSIX leaves this declaration to the program; it hands the test's environment to posix_spawn.
extern char** environ;

using platform::InstanceLock;

namespace {

// The lock file in a folder of the test's own, removed with it.
struct LockFolder {
    fakes::TempFolder folder{"instancelock"};
    std::string lockPath() const { return folder.file("orvikviews.lock"); }
};

} // namespace

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases)
{
    const LockFolder dir;
    const std::string path = dir.lockPath();
    InstanceLock first(path);
    // A second object in the same process must be refused as well, not just one in another
    // process.
    InstanceLock second(path);
    ASSERT_EQ(first.acquire(), InstanceLock::Result::Acquired);
    EXPECT_TRUE(first.held());
    EXPECT_EQ(second.acquire(), InstanceLock::Result::HeldElsewhere);
    EXPECT_FALSE(second.held());
    EXPECT_FALSE(second.error().empty());

    first.release();
    EXPECT_EQ(second.acquire(), InstanceLock::Result::Acquired);
    EXPECT_TRUE(second.error().empty());
}

TEST(InstanceLock, LockOfAKilledProcessDoesNotRefuseTheNextStart)
{
    const LockFolder dir;
    const std::string path = dir.lockPath();
    char childResult = 0;
    const pid_t child = lockInChild(path, childResult);
    ASSERT_GT(child, 0);
    // 'A' means that the child holds the lock by now, so the refusal below does not depend on
    // timing.
    ASSERT_EQ(childResult, 'A');

    InstanceLock mine(path);
    EXPECT_EQ(mine.acquire(), InstanceLock::Result::HeldElsewhere);

    // A crash leaves no cleanup behind: the kernel alone must drop the lock.
    ::kill(child, SIGKILL);
    int status = 0;
    // kill returns before the child is gone. Waiting for it makes sure its descriptors are closed
    // before the next acquire.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(mine.acquire(), InstanceLock::Result::Acquired);
}

TEST(InstanceLock, StartedProgramsDoNotInheritTheLock)
{
    const LockFolder dir;
    const std::string path = dir.lockPath();
    auto lock = std::make_unique<InstanceLock>(path);
    ASSERT_EQ(lock->acquire(), InstanceLock::Result::Acquired);

    // A backend started while the GUI holds the lock outlives the GUI.
    pid_t backend = 0;
    char arg0[] = "sleep";
    char arg1[] = "30";
    char* argv[] = {arg0, arg1, nullptr};
    ASSERT_EQ(::posix_spawn(&backend, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    // Destroys the holder while the child still sleeps. Had the child inherited the lock's
    // descriptor, the lock could stay taken for up to 30 seconds and the next acquire would be
    // refused.
    lock.reset();

    InstanceLock next(path);
    EXPECT_EQ(next.acquire(), InstanceLock::Result::Acquired);
    ::kill(backend, SIGKILL);
    int status = 0;
    ::waitpid(backend, &status, 0);
}

TEST(InstanceLock, UnusableFolderIsAFailureWithItsReason)
{
    InstanceLock lock("/nonexistent-folder-for-lock/orvikviews.lock");
    EXPECT_EQ(lock.acquire(), InstanceLock::Result::Failed);
    EXPECT_FALSE(lock.held());
    // The error text must name the path, so that a user can tell which folder is unusable.
    EXPECT_NE(lock.error().find("/nonexistent-folder-for-lock/orvikviews.lock"), std::string::npos);
}
