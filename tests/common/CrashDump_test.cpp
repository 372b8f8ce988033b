/*
 * Crashes forked children on purpose and checks the report that the installed handler leaves
 * behind. A test takes a time stamp, lets runChild() fork a child that installs the handler and
 * dies, then passes the wait status and a second stamp to checkReport(), which expects exactly one
 * file in m_dumps. Tests that loop must therefore empty that folder after each round. Installation
 * happens only in children, so the test process keeps its own signal handling. A child that fails
 * to crash leaves through _exit with a code from 95 to 99, which shows up as a status without a
 * signal.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/CrashDump.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TempFolderTest.h"

namespace fs = std::filesystem;

namespace {

// Causes a genuine memory fault, whereas the other signal cases use raise() or abort().
void nullWrite()
{
    int* volatile p = nullptr; // volatile: the compiler cannot see the null and drop the store
    *p = 1;
}

// Raw wait status, to be read with the W* macros, and the child's pid, which the report must
// repeat as its process id.
struct Crash {
    int status = 0;
    pid_t pid = 0;
};

// Runs body in a child process that must not come back; returns how the child ended.
Crash runChild(const std::function<void()>& body)
{
    Crash c;
    c.pid = fork();
    if (c.pid == 0) {
        rlimit noCore{0, 0}; // the default action still runs; only the core file is left out
        setrlimit(RLIMIT_CORE, &noCore);
        body();
        // Reached only if body returns; _exit keeps the child from carrying on as a second test
        // runner.
        _exit(99);
    }
    waitpid(c.pid, &c.status, 0);
    return c;
}

std::vector<fs::path> filesIn(const std::string& dir)
{
    std::vector<fs::path> out;
    // With the error code, a missing folder gives an empty list instead of an exception, so a
    // child that wrote nothing fails the file count check.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        out.push_back(e.path());
    return out;
}

class CrashDumpTest : public TempFolderTest
{
protected:
    CrashDumpTest() : TempFolderTest("crash") {}

    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Skipping in SetUp keeps the test bodies from running at all.
        if (fakes::underSanitizer())
            GTEST_SKIP() << "the sanitizers own the fatal signals; crash reports need the default signal handling";
        m_dumps = m_dir + "/work/coreDump"; // neither folder exists yet
    }

    // Checks the one report of a crashed child; returns its text.
    std::string checkReport(const Crash& c, int signal, const std::string& name, const std::string& before,
                            const std::string& after, long long* tidOut = nullptr)
    {
        EXPECT_TRUE(WIFSIGNALED(c.status)) << "status " << c.status;
        if (WIFSIGNALED(c.status)) {
            EXPECT_EQ(WTERMSIG(c.status), signal) << "the default action must end the process";
        }
        const auto files = filesIn(m_dumps);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return "";

        // Matches names like Dornak_(dddd_dd_dd_dd_dd_dd)_4242.dmp, d being a digit: group 1 is
        // the stamp with its parentheses, group 2 the thread id. The name enters the pattern
        // unescaped, so it must hold no regex metacharacters.
        const std::regex nameShape(name + R"(_(\(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\))_(\d+)\.dmp)");
        const std::string fileName = files[0].filename().string();
        std::smatch m;
        EXPECT_TRUE(std::regex_match(fileName, m, nameShape)) << fileName;
        if (m.empty())
            return "";
        // Comparing as text works because the fields have fixed widths, provided the largest unit
        // comes first. Equality is allowed, as a crash can fall in the same second as either
        // stamp.
        EXPECT_LE(before, m[1].str()) << "local time of the crash";
        EXPECT_GE(after, m[1].str()) << "local time of the crash";

        const std::string report = readFile(files[0]);
        EXPECT_NE(report.find("\nthread id: " + m[2].str() + "\n"), std::string::npos) << report.substr(0, 400);
        EXPECT_NE(report.find("\nprocess id: " + std::to_string(c.pid) + "\n"), std::string::npos);
        const auto bt = report.find("\nbacktrace:\n");
        const auto maps = report.find("memory map (/proc/self/maps):\n");
        EXPECT_NE(bt, std::string::npos);
        EXPECT_NE(maps, std::string::npos);
        if (bt != std::string::npos && maps != std::string::npos) {
            // The heading with its two line feeds is 12 characters long, so a map starting exactly
            // at bt + 12 would mean an empty backtrace.
            EXPECT_GT(maps, bt + 12) << "backtrace lines";
        }
        // The map must have real content after its heading: "[stack]" is how Linux labels the main
        // thread's stack there.
        EXPECT_NE(report.find("[stack]", maps == std::string::npos ? 0 : maps), std::string::npos);
        if (tidOut)
            *tidOut = std::stoll(m[2].str());
        return report;
    }

    std::string m_dumps;
};

} // namespace

TEST_F(CrashDumpTest, EachFatalSignalAndTerminateWritesOneReportThenEndsAsBefore)
{
    struct Case {
        const char* what;
        std::function<void()> crash;
        int signal;
        const char* reason;
    };
    // The last row also dies of SIGABRT, but its reason must name std::terminate. Since one file
    // is allowed, the abort that follows must not write a second report.
    const Case cases[] = {
        {"null write", nullWrite, SIGSEGV, "reason: signal 11 (SIGSEGV)"},
        {"bus error", [] { raise(SIGBUS); }, SIGBUS, "(SIGBUS)"},
        {"arithmetic", [] { raise(SIGFPE); }, SIGFPE, "(SIGFPE)"},
        {"illegal instruction", [] { raise(SIGILL); }, SIGILL, "(SIGILL)"},
        {"abort", [] { std::abort(); }, SIGABRT, "(SIGABRT)"},
        {"terminate", [] { std::terminate(); }, SIGABRT, "reason: std::terminate"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = CrashDump::timeStamp();
        const Crash crash = runChild([&] {
            if (!CrashDump::install("Dornak", m_dumps))
                _exit(98);
            c.crash();
        });
        const std::string after = CrashDump::timeStamp();
        const std::string report = checkReport(crash, c.signal, "Dornak", before, after);
        EXPECT_NE(report.find(c.reason), std::string::npos) << report.substr(0, 300);
        EXPECT_EQ(report.find("crash report of Dornak\n"), 0u);
        fs::remove_all(m_dumps);
    }
}

TEST_F(CrashDumpTest, CrashInAnotherThreadIsNamedAfterThatThread)
{
    struct Case {
        const char* what;
        std::function<void()> inThread;
        int signal;
    };
    // An exception leaving a thread's function calls std::terminate on that thread, so the second
    // row ends in SIGABRT.
    const Case cases[] = {
        {"fault", nullWrite, SIGSEGV},
        {"uncaught exception", [] { throw std::runtime_error("nobody catches this"); }, SIGABRT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string before = CrashDump::timeStamp();
        const Crash crash = runChild([&] {
            CrashDump::install("SevraApp", m_dumps);
            std::thread(c.inThread).join();
        });
        long long tid = 0;
        checkReport(crash, c.signal, "SevraApp", before, CrashDump::timeStamp(), &tid);
        // On Linux the main thread's id equals the process id, so a different id shows that the
        // report names the thread that crashed.
        EXPECT_NE(tid, static_cast<long long>(crash.pid)) << "the crashing thread, not the main thread";
        fs::remove_all(m_dumps);
    }
}

TEST_F(CrashDumpTest, SecondInstallReplacesTheName)
{
    const std::string before = CrashDump::timeStamp();
    const Crash crash = runChild([&] {
        CrashDump::install("First", m_dumps);
        // Installing twice must still give a single report, and its file name must carry the later
        // name.
        CrashDump::install("TovikApp", m_dumps);
        if (CrashDump::dumpName() != "TovikApp")
            _exit(97);
        nullWrite();
    });
    checkReport(crash, SIGSEGV, "TovikApp", before, CrashDump::timeStamp());
}

TEST_F(CrashDumpTest, CrashBeforeInstallLeavesNoReport)
{
    const Crash crash = runChild([] {
        // "App" is the name in force before any install; exit code 97 tells a wrong name apart
        // from a missing crash.
        if (CrashDump::dumpName() != "App")
            _exit(97);
        nullWrite();
    });
    ASSERT_TRUE(WIFSIGNALED(crash.status));
    EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
    EXPECT_FALSE(fs::exists(m_dumps));
}

TEST_F(CrashDumpTest, StackOverflowOfTheInstallingThreadIsReported)
{
    const std::string before = CrashDump::timeStamp();
    const Crash crash = runChild([&] {
        // 1 MiB of stack with at least 4096 bytes per level runs out within 256 levels. A handler
        // cannot run on the exhausted stack, so getting a report requires it to have another one.
        rlimit small{1 << 20, 1 << 20};
        setrlimit(RLIMIT_STACK, &small);
        CrashDump::install("Dornak", m_dumps);
        std::function<int(int)> recurse = [&](int depth) {
            // The volatile buffer keeps each frame large, and adding pad[0] after the call keeps
            // the recursion from becoming a loop.
            volatile char pad[4096];
            pad[0] = static_cast<char>(depth);
            return recurse(depth + 1) + pad[0];
        };
        _exit(recurse(0) == 0 ? 96 : 95);
    });
    checkReport(crash, SIGSEGV, "Dornak", before, CrashDump::timeStamp());
}

// Uses no fixture, so it also runs under the sanitizers, where the crash tests are skipped.
TEST(CrashDumpTimeStamp, Shape)
{
    EXPECT_TRUE(std::regex_match(CrashDump::timeStamp(), std::regex(R"(\(\d{4}_\d\d_\d\d_\d\d_\d\d_\d\d\))")));
}
