// Start-up and shut-down steps: single instance, stale backends, the stored window size.
#include "common/AppConfig.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/shell/StartUp.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/platform/LockInChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Covers the steps around the main window's life. The window size and port rules take all their
// input as arguments, so case tables drive them; settings, the instance lock and the ending of
// leftover backends work on temporary directories and real processes. Those process tests start
// children of their own, so each child must be killed and waited for. The environment declared
// here is handed on to the backends that the last test spawns.
extern char** environ;

namespace {

TEST(StoredWindowSize, EachAxisCoveringNinetyPercentIsStoredAsTheDefault)
{
    struct Case {
        QSize window;
        QSize screen;
        QSize stored;
    };
    // The ratio is window over screen, per axis. In the third row 1000/1920 is 0.52, so the width
    // is kept, while 1000/1080 is 0.93, so the height becomes 600.
    const Case cases[] = {
        {{1900, 1000}, {1920, 1080}, {800, 600}},  // 0.99 and 0.93
        {{1700, 500}, {1920, 1080}, {1700, 500}},  // 0.885 is below 0.9
        {{1000, 1000}, {1920, 1080}, {1000, 600}}, // the axes are judged one by one
        {{1728, 972}, {1920, 1080}, {1728, 972}},  // exactly 90 % is 0.89999998 in single precision
        {{1729, 973}, {1920, 1080}, {800, 600}},   {{1920, 1080}, {1920, 1080}, {800, 600}}, // a maximised window
        {{640, 480}, {0, 0}, {640, 480}}, // no screen size: nothing covers it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(storedWindowSize(c.window, c.screen), c.stored) << c.window.width() << "x" << c.window.height();
    }
}

TEST(StartWindowSize, TheStoredSizeWithinTheScreen)
{
    struct Case {
        QSize stored;
        QSize available;
        QSize start;
        const char* why;
    };
    // Defaults are filled in before the limit is applied: {0, 0} first becomes 800x600 and is then
    // cut to the 640x480 screen.
    const Case cases[] = {
        {{1200, 700}, {1920, 1040}, {1200, 700}, "fits: kept"},
        {{100000, 100000}, {1920, 1040}, {1920, 1040}, "a window that large cannot paint"},
        {{100000, 500}, {1920, 1040}, {1920, 500}, "each axis alone"},
        {{0, -5}, {1920, 1040}, {800, 600}, "no positive size: the defaults"},
        {{0, 0}, {640, 480}, {640, 480}, "the defaults within a small screen"},
        {{3000, 2000}, {0, 0}, {3000, 2000}, "no screen known: nothing to keep within"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startWindowSize(c.stored, c.available), c.start) << c.why;
}

TEST(LinkPort, DefaultOrAValidPortFromTheVariable)
{
    struct Case {
        QByteArray text;
        quint16 port;
        bool reported;
    };
    // A null array stands for a variable that is not set and gives the default silently. An empty
    // but non-null text is a bad value and is reported, so the two must be told apart by isNull,
    // since isEmpty is true for both. The accepted range is 1 to 65535.
    const Case cases[] = {
        {QByteArray(), 6666, false}, {"40123", 40123, false}, {"65535", 65535, false}, {"0", 6666, true},
        {"65536", 6666, true},       {"-1", 6666, true},      {"12ab", 6666, true},    {"", 6666, true},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(linkPortFrom(c.text, &error), c.port) << c.text.constData();
        EXPECT_EQ(!error.isEmpty(), c.reported) << c.text.constData();
    }
}

TEST(SaveWindowState, StoresTheSizeAndKeepsEveryOtherSetting)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The backends directory does not exist yet in the fresh temporary directory, so storing the
    // settings has to create it.
    const std::string path = QDir(dir.path()).filePath("backends/cfg_orvik.ini").toStdString();
    {
        AppConfig config(path, "");
        config.value("[lang]") = "0";
        config.value("[font_pt]") = "11";
        ASSERT_TRUE(saveWindowState(QSize(1000, 1000), QSize(1920, 1080), config));
    }
    // A second object on the same path sees only what reached the disk, not values still held by
    // the first one.
    AppConfig reread(path, "");
    EXPECT_EQ(reread.value("[app_w]"), "1000");
    EXPECT_EQ(reread.value("[app_h]"), "600");
    EXPECT_EQ(reread.value("[lang]"), "0");
    EXPECT_EQ(reread.value("[font_pt]"), "11");
    // This key was not set above, so its value is a default and not something carried over.
    EXPECT_EQ(reread.value("[detach_exe]"), "0");
}

// Holds the program's lock in a child process until it is killed, as a running GUI would.
pid_t holdLockInChild(const QString& workingDir)
{
    char c = 0;
    const pid_t pid = lockInChild(instanceLockPath(workingDir).toStdString(), c);
    // Any answer other than 'A' becomes -1, which the caller's check for a positive pid turns into
    // a failure. On success the caller has to kill and reap the child.
    return c == 'A' ? pid : -1;
}

TEST(SingleInstance, SecondStartIsRefusedAndALockLeftByAKilledProcessIsNot)
{
    guiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<MsgBox::Request> boxes;
    // Answers the message box at once, so no modal dialog blocks the test. The lambda refers to
    // boxes, which is declared first and therefore outlives the override.
    MsgBox::Override answer([&](const MsgBox::Request& r) {
        boxes.push_back(r);
        return int(QMessageBox::Ok);
    });

    const pid_t running = holdLockInChild(dir.path());
    ASSERT_GT(running, 0);
    platform::InstanceLock second(instanceLockPath(dir.path()).toStdString());
    EXPECT_TRUE(refuseSecondInstance(second.acquire()));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, MsgBox::Kind::Information);
    EXPECT_TRUE(boxes[0].title.isEmpty());
    EXPECT_EQ(boxes[0].text, "orvikviews is running...");
    EXPECT_EQ(boxes[0].parent, nullptr);

    // A crashed GUI leaves the lock file behind; the next start must not be refused by it.
    ::kill(running, SIGKILL);
    int status = 0;
    // kill only sends the signal. Once waitpid returns the child has ended and its lock is
    // released, so the next acquire cannot race with it.
    ASSERT_EQ(::waitpid(running, &status, 0), running);
    ASSERT_TRUE(QFile::exists(instanceLockPath(dir.path())));
    platform::InstanceLock next(instanceLockPath(dir.path()).toStdString());
    EXPECT_FALSE(refuseSecondInstance(next.acquire()));
    // The count is still the one from the refused start: a start that gets the lock shows no box.
    EXPECT_EQ(boxes.size(), 1u);
}

TEST(StaleBackends, OnlyThisInstallationsBackendsAreEnded)
{
    QTemporaryDir dir;
    QTemporaryDir otherInstall;
    ASSERT_TRUE(dir.isValid() && otherInstall.isValid());
    const QStringList expected = {dir.path() + "/backends/toviklib/tovik", dir.path() + "/backends/sevralib/sevra",
                                  dir.path() + "/backends/braellib/brael"};
    EXPECT_EQ(backendExecutables(dir.path()), expected);

    // A copy of sleep at a backend's path gives a harmless process whose executable path is that
    // of a backend. The permissions are set explicitly so the copy can be run.
    const auto install = [](const QString& root) {
        const QString exe = root + "/backends/sevralib/sevra";
        QDir().mkpath(root + "/backends/sevralib");
        QFile::copy("/bin/sleep", exe);
        QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return exe.toStdString();
    };
    // Returns -1 if the spawn fails. The argument of 60 makes the process end by itself after a
    // minute if the test stops before its clean-up.
    const auto start = [](const std::string& exe) {
        pid_t pid = 0;
        std::string arg0 = exe;
        char arg1[] = "60";
        char* argv[] = {arg0.data(), arg1, nullptr};
        return ::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, environ) == 0 ? pid : -1;
    };
    const std::string mine = install(dir.path());
    const std::string theirs = install(otherInstall.path());
    const pid_t stale = start(mine);
    const pid_t foreign = start(theirs);
    ASSERT_GT(stale, 0);
    ASSERT_GT(foreign, 0);
    // Exec has happened once /proc names the copy.
    for (int i = 0; i < 100000 && platform::processExecutable(stale) != mine; ++i)
        ::sched_yield();

    const auto result = killStaleBackends(dir.path());
    // Both processes run a file called sevra, so a match by file name alone would also end the
    // foreign one. Only the full path tells them apart.
    EXPECT_EQ(result.ended, std::vector<int>{stale});
    EXPECT_FALSE(platform::processGone(foreign));

    for (pid_t pid : {stale, foreign}) {
        ::kill(pid, SIGKILL);
        // The foreign process is still sleeping, so without the kill before it this wait would
        // block until the 60 seconds were over.
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}

} // namespace
