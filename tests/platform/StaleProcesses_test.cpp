/*
 * Runs real child processes from copies of sleep and checks which of them are found and ended when
 * a list of executable paths is given. The fixture installs a copy under a temporary root, starts
 * it and waits until its executable can be read back, so a test never searches for a child that is
 * still between fork and exec. Started children are remembered in one list, which TearDown kills
 * and reaps after the test body. The cases vary the path spelling, the file on disk and the owning
 * user.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/StaleProcesses.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// A working folder with copies of sleep standing in for backend executables.
class StaleProcessesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_folder.path().empty());
        m_root = m_folder.path();
        // Readable by every user: one case starts a copy under another user id.
        ::chmod(m_root.c_str(), 0755);
    }

    void TearDown() override
    {
        // The kill comes first because waitpid would otherwise block until the 60 second sleep
        // ends. A child that a test has already ended but not reaped is collected here too.
        for (pid_t pid : m_children) {
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    fakes::TempFolder m_folder{"stale"};

    std::string install(const std::string& rel)
    {
        const fs::path p = fs::path(m_root) / rel;
        fs::create_directories(p.parent_path());
        // Walks up from the file's folder and stops at the root, whose path is no longer than
        // itself; another user needs search permission on each folder between to reach the copy.
        for (fs::path d = p.parent_path(); d.string().size() > m_root.size(); d = d.parent_path())
            ::chmod(d.c_str(), 0755);
        fs::copy_file("/bin/sleep", p, fs::copy_options::overwrite_existing);
        ::chmod(p.c_str(), 0755);
        return p.string();
    }

    // The default of -1 means the current user and goes through posix_spawn; another id needs a
    // fork, because the ids must change between fork and exec.
    pid_t start(const std::string& exe, uid_t asUser = static_cast<uid_t>(-1))
    {
        pid_t pid = 0;
        if (asUser == static_cast<uid_t>(-1)) {
            char arg1[] = "60";
            std::string arg0 = exe;
            char* argv[] = {arg0.data(), arg1, nullptr};
            if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) != 0)
                return -1;
        } else {
            pid = ::fork();
            if (pid == 0) {
                // The group changes first: once the user id is no longer root, setgid would be
                // refused. The child leaves through _exit so that it does not run the test
                // program's exit handlers.
                if (::setgid(asUser) != 0 || ::setuid(asUser) != 0)
                    ::_exit(3);
                ::execl(exe.c_str(), exe.c_str(), "60", static_cast<char*>(nullptr));
                ::_exit(4);
            }
        }
        // Recorded before the wait, so TearDown still ends a child that does not show the expected
        // path in time.
        m_children.push_back(pid);
        // Started means exec has happened: /proc/<pid>/exe names the copy.
        const std::string real = fs::canonical(exe).string();
        // The link in /proc holds a resolved path, so the comparison needs the canonical form:
        // /bin/sleep may really be /usr/bin/sleep. After five seconds the pid is returned all the
        // same.
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (platform::processExecutable(pid) != real && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return pid;
    }

    static bool contains(const std::vector<int>& v, int pid) { return std::find(v.begin(), v.end(), pid) != v.end(); }

    std::string m_root;
    std::vector<pid_t> m_children;
};

} // namespace

TEST_F(StaleProcessesTest, EndsOnlyProcessesOfTheGivenExecutables)
{
    const std::string sevra = install("backends/sevralib/sevra");
    const std::string sameName = install("elsewhere/sevra");
    const pid_t stale = start(sevra);
    const pid_t otherCopy = start(sameName);
    const pid_t unrelated = start("/bin/sleep");
    ASSERT_GT(stale, 0);
    ASSERT_GT(otherCopy, 0);
    ASSERT_GT(unrelated, 0);

    // Only the first path was installed; the two others name no file and must neither match nor
    // cause an error.
    const std::vector<std::string> backends = {sevra, m_root + "/backends/toviklib/tovik",
                                               m_root + "/backends/braellib/brael"};
    const auto found = platform::findProcessesRunning(backends);
    // The other copy shares the file name and the unrelated process the file contents, so only a
    // match on the full path gives this single pid.
    EXPECT_EQ(found, std::vector<int>{stale});

    const auto result = platform::endProcessesRunning(backends, 5s);
    EXPECT_EQ(result.ended, std::vector<int>{stale});
    EXPECT_TRUE(result.stillRunning.empty());
    EXPECT_TRUE(result.errors.empty());
    // TearDown has not reaped the child yet, so an ended process that may still be a zombie has to
    // count as gone.
    EXPECT_TRUE(platform::processGone(stale));
    EXPECT_FALSE(platform::processGone(otherCopy));
    EXPECT_FALSE(platform::processGone(unrelated));
}

TEST_F(StaleProcessesTest, PathsAreComparedAfterCanonicalForm)
{
    const std::string sevra = install("backends/sevralib/sevra");
    const pid_t stale = start(sevra);
    ASSERT_GT(stale, 0);
    // This folder has to exist, or the spelling that goes through toviklib/.. could not be
    // resolved.
    fs::create_directory(m_root + "/backends/toviklib");
    fs::create_symlink(m_root + "/backends", m_root + "/linked");

    const std::vector<std::string> spellings = {
        m_root + "/backends/toviklib/../sevralib/sevra",
        m_root + "/./backends/sevralib//sevra",
        m_root + "/linked/sevralib/sevra",
    };
    for (const auto& s : spellings)
        EXPECT_TRUE(contains(platform::findProcessesRunning({s}), stale)) << s;
    // One letter short of the real path: a prefix comparison would wrongly match it.
    EXPECT_FALSE(contains(platform::findProcessesRunning({m_root + "/backends/sevralib/sevr"}), stale));
}

TEST_F(StaleProcessesTest, ABackendWhoseFileWasReplacedIsStillFound)
{
    const std::string sevra = install("backends/sevralib/sevra");
    const pid_t stale = start(sevra);
    ASSERT_GT(stale, 0);
    // A rebuild replaces the file; the running process then points at a deleted one.
    fs::remove(sevra);
    // The new file has the same path but is another inode, and Linux marks the running process's
    // link as deleted, so a plain comparison of the two would fail.
    install("backends/sevralib/sevra");

    const auto result = platform::endProcessesRunning({sevra}, 5s);
    EXPECT_EQ(result.ended, std::vector<int>{stale});
}

TEST_F(StaleProcessesTest, ProcessesOfOtherUsersAreLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process under another user id";
    const std::string sevra = install("backends/sevralib/sevra");
    const pid_t foreign = start(sevra, 65534);
    ASSERT_GT(foreign, 0);
    // Shows that the child really runs the listed file under the other id; otherwise the empty
    // result below could just mean it was not found.
    ASSERT_EQ(platform::processExecutable(foreign), sevra);
    ASSERT_EQ(platform::processUid(foreign), 65534);

    // Root may signal this process, so the kernel's permission check does not protect it; the
    // comparison of user ids has to.
    const auto result = platform::endProcessesRunning({sevra}, 1s);
    EXPECT_TRUE(result.ended.empty());
    EXPECT_FALSE(platform::processGone(foreign));
}

TEST(StaleProcesses, NothingToEndIsQuick)
{
    const auto result = platform::endProcessesRunning({"/nonexistent/backends/sevralib/sevra"}, 5s);
    EXPECT_TRUE(result.ended.empty());
    EXPECT_TRUE(result.stillRunning.empty());
    // The test process itself serves as one that is certainly alive and whose user is known.
    EXPECT_FALSE(platform::processGone(static_cast<int>(::getpid())));
    EXPECT_EQ(platform::processUid(static_cast<int>(::getpid())), static_cast<long>(::getuid()));
}
