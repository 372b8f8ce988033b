// Which backends start for which settings, and the detached start of a backend that is built.
#include "common/AppConfig.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/PollUntil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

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
    EXPECT_EQ(r.pid, 0);
    EXPECT_TRUE(r.error.contains("not built")) << r.error.toStdString();
    EXPECT_TRUE(r.error.contains(dir.path() + "/backends/sevralib/sevra"));

    // A file that may not be run is not started either.
    QDir().mkpath(dir.path() + "/backends/sevralib");
    QFile f(dir.path() + "/backends/sevralib/sevra");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_FALSE(launcher.launch(BackendLauncher::sevraPath(), dir.path()).started);
}

TEST(BackendLauncher, StartsDetachedInTheWorkingFolderWithoutArguments)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.path() + "/backends/sevralib");
    const QString exe = dir.path() + "/backends/sevralib/sevra";
    QFile script(exe);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\necho \"$(pwd) $#\" > started.tmp && mv started.tmp started.txt\n");
    script.close();
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    BackendLauncher launcher;
    const auto r = launcher.launch(BackendLauncher::sevraPath(), dir.path());
    ASSERT_TRUE(r.started) << r.error.toStdString();
    EXPECT_GT(r.pid, 0);

    QFile report(dir.path() + "/started.txt");
    QDeadlineTimer deadline(10000);
    while (!report.exists() && !deadline.hasExpired())
        QThread::msleep(5);
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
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
    script.write("#!/bin/sh\necho out-line\necho err-line >&2\ntouch done.$$\n");
    script.close();
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString log = BackendLauncher::consoleLogPath(BackendLauncher::sevraPath(), dir.path());
    EXPECT_EQ(log, dir.path() + "/logs/sevra.console.log");
    BackendLauncher launcher;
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

} // namespace
