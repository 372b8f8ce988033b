// Which backends start for which settings, and the detached start of a backend that is built.
#include "common/AppConfig.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/PollUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>

namespace {

// Each case compares the whole returned list, so a wrong order fails just as a missing or extra
// backend does.
TEST(BackendLauncher, SettingsChooseTheBackendsInStartOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tovik = BackendLauncher::tovikPath();
    const QString sevra = BackendLauncher::sevraPath();
    const QString brael = BackendLauncher::braelPath();
    struct Case {
        std::map<std::string, std::string> values;
        QStringList started;
    };
    // An empty map leaves the defaults, and these start all three. A nonzero "[detach_exe]" wins
    // over the single switches: 7 together with sevra set to 1 still gives an empty list. A value
    // counts as a number even after a leading blank, so " 0" drops sevra, while "yes" keeps the
    // default and sevra starts.
    const Case cases[] = {
        {{}, {tovik, sevra, brael}},
        {{{"[detach_exe]", "1"}}, {}},
        {{{"[detach_exe]", "7"}, {"[backend_sevra_tq]", "1"}}, {}},
        {{{"[backend_zelmar_ln]", "0"}}, {sevra, brael}},
        {{{"[backend_sevra_tq]", "0"}}, {tovik, brael}},
        {{{"[aes67_enable]", "0"}}, {tovik, sevra}},
        {{{"[backend_zelmar_ln]", "0"}, {"[backend_sevra_tq]", "0"}, {"[aes67_enable]", "0"}}, {}},
        // Values that are no numbers count as their defaults.
        {{{"[backend_sevra_tq]", "yes"}, {"[backend_zelmar_ln]", ""}}, {tovik, sevra, brael}},
        {{{"[detach_exe]", "true"}}, {tovik, sevra, brael}},
        {{{"[backend_sevra_tq]", " 0"}}, {tovik, brael}},
    };
    for (const Case& c : cases) {
        // The test writes no none.ini, so a case holds just what its map puts in; a config of its
        // own keeps one case's values out of the next.
        AppConfig config(QDir(dir.path()).filePath("none.ini").toStdString(), "");
        for (const auto& [key, value] : c.values)
            config.value(key) = value;
        EXPECT_EQ(BackendLauncher::backendsToStart(config), c.started) << c.values.size();
    }
}

TEST(BackendLauncher, ABackendThatIsNotBuiltIsSkipped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    BackendLauncher launcher;
    const auto r = launcher.launch(BackendLauncher::sevraPath(), dir.path());
    EXPECT_FALSE(r.started);
    // A start that did not happen leaves the pid at 0, and the error names the full path that was
    // tried.
    EXPECT_EQ(r.pid, 0);
    EXPECT_TRUE(r.error.contains("not built")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(dir.path() + "/backends/sevralib/sevra"));

    // A file that may not be run is not started either.
    QDir().mkpath(dir.path() + "/backends/sevralib");
    // Opening for writing creates the file without an execute bit, so it now exists at the
    // expected path and the existence check alone would let it through.
    QFile f(dir.path() + "/backends/sevralib/sevra");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(launcher.launch(BackendLauncher::sevraPath(), dir.path()).started);
}

// A shell script stands in for sevra and reports from inside the child what the launcher gave it:
// the working folder and the number of arguments.
TEST(BackendLauncher, StartsDetachedInTheWorkingFolderWithoutArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/backends/sevralib");
    const QString exe = dir.path() + "/backends/sevralib/sevra";
    QFile script(exe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The line goes to started.tmp first and is renamed when complete. Written straight to
    // started.txt, the file could be seen by the wait below while still empty.
    script.write("#!/bin/sh\necho \"$(pwd) $#\" > started.tmp && mv started.tmp started.txt\n");
    script.close();
    // Without the execute bit launch would refuse the script, as the test above shows.
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    BackendLauncher launcher;
    const auto r = launcher.launch(BackendLauncher::sevraPath(), dir.path());
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_GT(r.pid, 0);

    QFile report(dir.path() + "/started.txt");
    // launch may return before the script has run, so the report is polled for up to 10 seconds.
    // After a time-out the open below fails and ends the test.
    QDeadlineTimer deadline(10000);
    while (!report.exists() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    // pwd can print the resolved path when the temporary folder lies behind a symbolic link, hence
    // the canonical form. The 0 is the script's argument count.
    EXPECT_EQ(QString::fromUtf8(report.readAll()).trimmed(), QDir(dir.path()).canonicalPath() + " 0");
}

TEST(BackendLauncher, ConsoleOutputIsAppendedToTheBackendsOwnLog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/backends/sevralib");
    const QString exe = dir.path() + "/backends/sevralib/sevra";
    QFile script(exe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // $$ is the script's own process id, the number launch returns as pid, so each run leaves a
    // marker of its own. The touch comes last: once the marker exists, both lines have been
    // written.
    script.write("#!/bin/sh\necho out-line\necho err-line >&2\ntouch done.$$\n");
    script.close();
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The log is named after the executable, not its folder sevralib. The test makes no logs
    // folder, so launch has to.
    const QString log = BackendLauncher::consoleLogPath(BackendLauncher::sevraPath(), dir.path());
    EXPECT_EQ(log, dir.path() + "/logs/sevra.console.log");
    BackendLauncher launcher;
    // Two runs are needed to tell appending from overwriting: a log truncated at each start would
    // hold each line once, not twice.
    for (int run = 1; run <= 2; ++run) {
        const auto r = launcher.launch(BackendLauncher::sevraPath(), dir.path());
        ASSERT_TRUE(r.started) << r.error.toStdString();
        const QString done = dir.path() + "/done." + QString::number(r.pid);
        ASSERT_TRUE(fakes::pollUntil([&] { return QFile::exists(done); }, std::chrono::seconds(10))) << run;
    }
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_EQ(text.count("out-line"), 2) << text.toStdString();
    EXPECT_EQ(text.count("err-line"), 2) << text.toStdString();
}

// A file that cannot be opened gives the same empty bytes as an empty file, so callers that must
// tell the two apart also ask whether it exists.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders too and replaces earlier content. A failed ASSERT here leaves only this
// helper; the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

TEST(BackendLauncher, AConsoleLogPastItsCapBecomesTheOneOldFile)
{
    const qint64 cap = 100;
    struct Case {
        // No value means the file is not created at all, while an empty array creates a file of
        // zero bytes.
        std::optional<QByteArray> log; // none: no log yet
        std::optional<QByteArray> old;
        bool rotated;
        const char* why;
    };
    const QByteArray atCap(cap, 'a');
    // 101 bytes against a cap of 100, while atCap has exactly 100: the pair pins the limit as
    // "greater than", not "at least".
    const QByteArray pastCap = QByteArray(cap, 'b') + "\n";
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, "no backend wrote yet"},
        {QByteArray(), std::nullopt, false, "empty"},
        {atCap, std::nullopt, false, "at the cap is not past it"},
        {pastCap, std::nullopt, true, "past the cap, first rotation"},
        {pastCap, QByteArray("older run\n"), true, "the older file gives way: one is kept"},
        {atCap, QByteArray("older run\n"), false, "the old file stays while the log is small"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString log = dir.filePath("logs/sevra.console.log");
        const QString old = BackendLauncher::oldConsoleLogPath(log);
        EXPECT_EQ(old, dir.filePath("logs/sevra.console.log.1"));
        if (c.log)
            writeFile(log, *c.log);
        if (c.old)
            writeFile(old, *c.old);
        const BackendLauncher::CapResult r = BackendLauncher::capConsoleLog(log, cap);
        EXPECT_EQ(r.rotated, c.rotated) << c.why;
        // Having nothing to rotate is no error either, even when the log does not exist.
        EXPECT_TRUE(r.error.isEmpty()) << c.why << ": " << r.error.toStdString();
        if (c.rotated) {
            // The old file holds exactly the rotated log, so "older run" is replaced and not added
            // to. The log itself stays in place with size 0.
            EXPECT_EQ(readAll(old), *c.log) << c.why;
            EXPECT_TRUE(QFile::exists(log)) << c.why;
            EXPECT_EQ(QFileInfo(log).size(), 0) << c.why;
        } else {
            // Without a rotation both files stay as they were, and a missing log is not created.
            // Existence is compared apart from content because readAll gives empty bytes for both
            // a missing and an empty file.
            EXPECT_EQ(QFile::exists(log), c.log.has_value()) << c.why;
            EXPECT_EQ(readAll(log), c.log.value_or(QByteArray())) << c.why;
            EXPECT_EQ(QFile::exists(old), c.old.has_value()) << c.why;
            EXPECT_EQ(readAll(old), c.old.value_or(QByteArray())) << c.why;
        }
    }
}

TEST(BackendLauncher, AnOldFileThatCannotBeWrittenLeavesTheLogWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString log = dir.filePath("logs/sevra.console.log");
    // 5000 bytes against a cap of 100 make a rotation due, so a false result below can only come
    // from the failure.
    const QByteArray content(5000, 'x');
    writeFile(log, content);
    // A folder where the old file would go: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(BackendLauncher::oldConsoleLogPath(log)));
    const BackendLauncher::CapResult r = BackendLauncher::capConsoleLog(log, 100);
    EXPECT_FALSE(r.rotated);
    EXPECT_FALSE(r.error.isEmpty());
    // The log may be emptied only once its content is kept elsewhere; otherwise a failed rotation
    // would lose the output.
    EXPECT_EQ(readAll(log), content);
    EXPECT_TRUE(QFileInfo(BackendLauncher::oldConsoleLogPath(log)).isDir());
}

// A running backend's output is capped while it runs: the log is rotated under it, and what the
// backend prints next lands at the start of the emptied log (its file is opened for appending:
// no gap, no zeros).
TEST(BackendLauncher, ARunningBackendsConsoleLogIsCappedUnderIt)
{
    // The cap timer needs a running event loop. The qWaitFor calls below process events while they
    // wait; a plain sleep would hold the timer back.
    guiTestApp();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    QDir().mkpath(folder + "/backends/sevralib");
    const QString fifo = folder + "/go.fifo";
    // The pipe stops the script between its two outputs: its read blocks until the test opens the
    // other end.
    ASSERT_EQ(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    const QString exe = folder + "/backends/sevralib/sevra";
    QFile script(exe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The first part prints 2000 lines of 39 to 42 bytes, about 83 kB against a cap of 4096. The
    // relative names work because launch sets the working folder.
    script.write("#!/bin/sh\n"
                 "i=0; while [ $i -lt 2000 ]; do echo \"first-$i ..............................\"; i=$((i+1)); done\n" // 30 dots
                 "touch first.done\n"
                 "read x < go.fifo\n"
                 "echo after-rotation\n"
                 "touch second.done\n");
    script.close();
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // What an earlier run left past the cap is rotated before the backend starts.
    const QString log = BackendLauncher::consoleLogPath(BackendLauncher::sevraPath(), folder);
    const QString old = BackendLauncher::oldConsoleLogPath(log);
    // 5001 bytes, past the 4096 handed to the launcher below.
    const QByteArray earlier = QByteArray(5000, 'e') + "\n";
    writeFile(log, earlier);
    BackendLauncher launcher(BackendLauncher::ConsoleCap{4096, 20});
    const auto r = launcher.launch(BackendLauncher::sevraPath(), folder);
    ASSERT_TRUE(r.started) << r.error.toStdString();
    // Synchronously, inside launch: the timer cannot have run yet.
    EXPECT_EQ(readAll(old), earlier) << "rotated at the start";

    ASSERT_TRUE(QTest::qWaitFor([&]() { return QFile::exists(folder + "/first.done"); }, 20000));
    // The timer rotates what the backend printed past the cap, its last line included.
    const QByteArray dots(30, '.');
    // Counting starts at 0, so the 2000th line is first-1999. It has to match the script's echo
    // byte for byte.
    const QByteArray lastLine = "first-1999 " + dots + "\n";
    // An empty log alone would not show where the output went, so the old file must also end with
    // the last line; the newline in front proves that line whole.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return QFileInfo(log).size() == 0 && readAll(old).endsWith("\n" + lastLine); }, 10000))
        << QFileInfo(log).size();
    // A writer without append mode keeps its offset when the log is emptied, and the skipped
    // stretch would read back as zero bytes.
    EXPECT_FALSE(readAll(old).contains('\0'));

    // Let the backend print again.
    int fd = -1;
    // A non-blocking open for writing fails while nobody reads the pipe, and first.done is touched
    // before the script gets to its read. Hence the retries; a blocking open would also stop the
    // event loop.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() { return (fd = ::open(fifo.toLocal8Bit().constData(), O_WRONLY | O_NONBLOCK)) >= 0; }, 10000));
    // The newline ends the shell's read and lets the script go on.
    ASSERT_EQ(::write(fd, "go\n", 3), 3);
    ::close(fd);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return QFile::exists(folder + "/second.done"); }, 20000));
    // These 15 bytes are far below the cap, so no further rotation takes them away, and equality
    // shows that they begin at offset 0.
    EXPECT_EQ(readAll(log), QByteArray("after-rotation\n"));
}

} // namespace
