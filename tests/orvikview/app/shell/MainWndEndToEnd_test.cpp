// End to end on loopback: the real main window starts the real sevra, a network search on the
// card 127.0.0.1 finds two fake TQ units, the server holds their headers and parameters, and
// closing the window ends sevra. Skipped while sevra is not built.
#include "common/AppConfig.h"
#include "common/RtFid.h"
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

// The real detached start, with the pids kept so the test can watch the processes end.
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

TEST(MainWndEndToEnd, SearchFindsTwoUnitsThroughTheRealSevraAndClosingEndsIt)
{
    if (!QFileInfo(QString::fromLatin1(kSevra)).isExecutable())
        GTEST_SKIP() << "sevra is not built yet: " << kSevra;
    guiTestApp();
    MsgBox::Override noBoxes([](const MsgBox::Request&) { return int(QMessageBox::Ok); });

    // sevra binds its device ports (58888, 59999) on a loopback address of this test's own.
    fakes::LoopbackClaim local({58888, 59999});
    fakes::FakeTqUnit unit508(fakes::FakeTqUnit::Model::TQ508RW);
    fakes::FakeTqUnit unit61(fakes::FakeTqUnit::Model::TQ61W);

    // The working folder of an installation that holds just sevra.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("backends/sevralib");
    ASSERT_TRUE(QFile::link(QString::fromLatin1(kSevra), dir.filePath("backends/sevralib/sevra")));
    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    config.value("[backend_zelmar_ln]") = "0";
    config.value("[aes67_enable]") = "0";

    // Both ends of the link move to a port of this test; sevra inherits the environment.
    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    qputenv("VELMORA_LINK_PORT", QByteArray::number(port));
    // Discovery goes to the fake units' own loopback addresses instead of the multicast group.
    qputenv("VELMORA_TQ_DISCOVERY", QByteArray::fromStdString(unit508.ip() + ":9996," + unit61.ip() + ":9996"));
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
    ASSERT_TRUE(wnd->serverStarted());
    ASSERT_EQ(launcher.pids.size(), 1u);
    const int sevraPid = launcher.pids[0];

    // sevra announces its two lines once both of its links are up.
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            return entry(wnd->netSearchMenu(), "TQ508RW") != nullptr && entry(wnd->netSearchMenu(), "TQ61W") != nullptr;
        },
        20000));

    whenModalShown([](QWidget* modal) {
        auto* dlg = qobject_cast<dlgNetWorkCardTable*>(modal);
        ASSERT_NE(dlg, nullptr);
        emit dlg->onsigCard(dlg->table()->item(0, 0)->text(), dlg->table()->item(0, 1)->text());
        dlg->accept();
    });
    entry(wnd->netSearchMenu(), "TQ508RW")->trigger();
    ASSERT_EQ(wnd->selectedIp(), "127.0.0.1");
    entry(wnd->netSearchMenu(), "TQ61W")->trigger();

    // Both units are reported, with their full parameter report (state 2 at its end).
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            const auto devices = wnd->server().devices();
            int complete = 0;
            for (const auto& h : devices)
                complete += h->stat == 2 ? 1 : 0;
            return complete == 2;
        },
        30000))
        << "units found: " << wnd->server().devices().size();
    for (const auto& h : wnd->server().devices()) {
        const std::string key = h->composeAddr();
        EXPECT_FALSE(h->vir) << key;
        EXPECT_FALSE(wnd->server().getPresetList(key).empty()) << key;
    }

    // Closing the window closes both links; sevra then ends by itself.
    wnd.reset();
    const bool ended = QTest::qWaitFor([&]() { return platform::processGone(sevraPid); }, 20000);
    EXPECT_TRUE(ended) << "sevra still runs after its links closed";
    if (!ended)
        ::kill(sevraPid, SIGKILL);
    qunsetenv("VELMORA_LINK_PORT");
    qunsetenv("VELMORA_TQ_DISCOVERY");
    qunsetenv("VELMORA_TQ_BIND_IP");
}

} // namespace
