// A backend killed under the real main window and started again: the window hands the new sevra
// the chosen card, a search finds the unit again, and a command reaches the unit through the new
// link. Skipped while sevra is not built.
#include "common/AppConfig.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "platform/StaleProcesses.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/FakeTqUnit.h"
#include "tests/support/LoopbackClaim.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <vector>

namespace {

const char* const kSevra = VELMORA_APP_DIR "/backends/sevralib/sevra";

class WatchingLauncher : public BackendLauncher
{
public:
    Result launch(const QString& program, const QString& workingDir) override
    {
        Result r = BackendLauncher::launch(program, workingDir);
        if (r.started)
            pids.push_back(static_cast<int>(r.pid));
        return r;
    }
    std::vector<int> pids;
};

quint16 freeLoopbackPort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

std::size_t ledRequests(const fakes::FakeTqUnit& unit)
{
    std::size_t n = 0;
    for (const auto& r : unit.requests())
        n += r.port == fakes::FakeTqUnit::kLedPort ? 1 : 0;
    return n;
}

TEST(MainWndBackendRestart, UnitsAreFoundAgainAndControlledThroughTheRestartedSevra)
{
    if (!QFileInfo(QString::fromLatin1(kSevra)).isExecutable())
        GTEST_SKIP() << "sevra is not built yet: " << kSevra;
    guiTestApp();
    int boxes = 0;
    MsgBox::Override answer([&](const MsgBox::Request&) {
        ++boxes;
        return int(QMessageBox::Ok);
    });

    fakes::LoopbackClaim local({58888, 59999});
    fakes::FakeTqUnit unit(fakes::FakeTqUnit::Model::TQ61W);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("backends/sevralib");
    ASSERT_TRUE(QFile::link(QString::fromLatin1(kSevra), dir.filePath("backends/sevralib/sevra")));
    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    config.value("[backend_zelmar_ln]") = "0";
    config.value("[aes67_enable]") = "0";

    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    qputenv("VELMORA_LINK_PORT", QByteArray::number(port));
    qputenv("VELMORA_TQ_DISCOVERY", QByteArray::fromStdString(unit.ip() + ":9996"));
    qputenv("VELMORA_TQ_BIND_IP", QByteArray::fromStdString(local.ip()));

    WatchingLauncher launcher;
    DhcpServer dhcp;
    MainWnd::Services s;
    s.config = &config;
    s.launcher = &launcher;
    s.dhcp = &dhcp;
    s.netCards = []() { return NetCardMap{{QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}}}; };
    s.serverPort = port;
    s.workingDir = dir.path();
    auto wnd = std::make_unique<MainWnd>(nullptr, s);
    ASSERT_EQ(launcher.pids.size(), 1u);
    auto announced = [&]() { return entry(wnd->netSearchMenu(), "TQ61W") != nullptr; };
    ASSERT_TRUE(QTest::qWaitFor(announced, 20000));

    whenModalShown([](QWidget* modal) {
        auto* dlg = qobject_cast<dlgNetWorkCardTable*>(modal);
        ASSERT_NE(dlg, nullptr);
        emit dlg->onsigCard(dlg->table()->item(0, 0)->text(), dlg->table()->item(0, 1)->text());
        dlg->accept();
    });
    entry(wnd->netSearchMenu(), "TQ61W")->trigger();
    ASSERT_EQ(wnd->selectedIp(), "127.0.0.1");
    auto online = [&]() {
        const auto devices = wnd->server().devices();
        return devices.size() == 1 && (*devices.begin())->stat == 2;
    };
    ASSERT_TRUE(QTest::qWaitFor(online, 30000)) << "units found: " << wnd->server().devices().size();
    const kyv::devheader_ptr dev = *wnd->server().devices().begin();
    const std::string key = dev->composeAddr();

    // The backend dies: its unit goes offline and the operator is told.
    bool keyAgain = false;
    QObject::connect(&wnd->server(), &rtSvr::onsigSupportNetKey,
                     [&](const std::string& k) { keyAgain |= k == "TQ61W"; });
    ::kill(launcher.pids[0], SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return platform::processGone(launcher.pids[0]) && dev->stat == 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return boxes >= 1; }, 5000));

    // Started again, it gets the card as soon as it announces itself; one search finds the unit.
    ASSERT_TRUE(launcher.launch(BackendLauncher::sevraPath(), dir.path()).started);
    ASSERT_EQ(launcher.pids.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return keyAgain; }, 20000));
    const std::size_t searchesBefore = unit.requests().size();
    entry(wnd->netSearchMenu(), "TQ61W")->trigger();
    ASSERT_TRUE(QTest::qWaitFor(online, 30000)) << "the unit was not found again";
    EXPECT_GT(unit.requests().size(), searchesBefore);
    EXPECT_EQ(wnd->server().deviceHeader(key), dev);
    EXPECT_EQ(wnd->netSearchMenu()->actions().size(), 2); // TQ508RW and TQ61W, once each

    wnd->server().setLed(key, true);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return ledRequests(unit) >= 1; }, 10000))
        << "the command did not reach the unit";

    const int restarted = launcher.pids[1];
    wnd.reset();
    const bool ended = QTest::qWaitFor([&]() { return platform::processGone(restarted); }, 20000);
    EXPECT_TRUE(ended);
    if (!ended)
        ::kill(restarted, SIGKILL);
    qunsetenv("VELMORA_LINK_PORT");
    qunsetenv("VELMORA_TQ_DISCOVERY");
    qunsetenv("VELMORA_TQ_BIND_IP");
}

} // namespace
