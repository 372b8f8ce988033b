// End to end on loopback: the real main window starts the real tovik, a network search on the
// card 127.0.0.1 and a serial search find a fake LN57 on UDP and a fake LN93 on a pty, the server
// holds their headers and preset lists, and closing the window ends tovik.
#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "platform/StaleProcesses.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PtyPair.h"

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

const char* const kTovik = VELMORA_APP_DIR "/backends/toviklib/tovik";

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

TEST(MainWndEndToEnd, SearchesFindAnLn57AndAnLn93ThroughTheRealTovikAndClosingEndsIt)
{
    if (!QFileInfo(QString::fromLatin1(kTovik)).isExecutable())
        GTEST_SKIP() << "tovik is not built yet: " << kTovik;
    guiTestApp();
    MsgBox::Override noBoxes([](const MsgBox::Request&) { return int(QMessageBox::Ok); });

    // tovik binds its UDP port 10001 on a loopback address of this test's own.
    fakes::LoopbackClaim local({10001});
    fakes::LnUnitSpec spec57;
    spec57.id = 5757;
    spec57.type = 0x48;
    spec57.name = "GUI LN57";
    fakes::FakeLnDevice ln57(spec57);
    fakes::PtyPair pty;
    ASSERT_TRUE(ln57.ok() && pty.ready());
    fakes::LnUnitSpec spec93;
    spec93.id = 9393;
    spec93.type = 0x88;
    spec93.name = "GUI LN93";
    fakes::FakeLnDevice ln93(pty.b(), {spec93});

    // The working folder of an installation that holds just tovik.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkpath("backends/toviklib");
    ASSERT_TRUE(QFile::link(QString::fromLatin1(kTovik), dir.filePath("backends/toviklib/tovik")));
    AppConfig config(dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
    config.value("[backend_zelmar_ln]") = "1";
    config.value("[backend_sevra_tq]") = "0";
    config.value("[aes67_enable]") = "0";

    const quint16 port = freeLoopbackPort();
    ASSERT_NE(port, 0);
    qputenv("VELMORA_LINK_PORT", QByteArray::number(port));
    qputenv("VELMORA_LN_DISCOVERY", QByteArray::fromStdString(ln57.target()));
    qputenv("VELMORA_LN_BIND_IP", QByteArray::fromStdString(local.ip()));
    qputenv("VELMORA_LN_SERIAL_PORTS", QByteArray::fromStdString(pty.a()));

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
    const int tovikPid = launcher.pids[0];

    const QString ln57Key = QStringLiteral("\u03a3c5700"), ln93Key = QStringLiteral("\u03a3c9300");
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            return entry(wnd->netSearchMenu(), ln57Key) != nullptr && entry(wnd->uartSearchMenu(), ln93Key) != nullptr;
        },
        20000));

    whenModalShown([](QWidget* modal) {
        auto* dlg = qobject_cast<dlgNetWorkCardTable*>(modal);
        ASSERT_NE(dlg, nullptr);
        emit dlg->onsigCard(dlg->table()->item(0, 0)->text(), dlg->table()->item(0, 1)->text());
        dlg->accept();
    });
    entry(wnd->netSearchMenu(), ln57Key)->trigger();
    ASSERT_EQ(wnd->selectedIp(), "127.0.0.1");
    entry(wnd->uartSearchMenu(), ln93Key)->trigger();

    const std::string a57 = "Digital Processor/\xCE\xA3"
                            "c5700/5757",
                      a93 = "Digital Processor/\xCE\xA3"
                            "c9300/9393";
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            return wnd->server().getPresetList(a57).size() == 50 && wnd->server().getPresetList(a93).size() == 50;
        },
        30000))
        << "devices found: " << wnd->server().devices().size();
    for (const auto& key : {a57, a93}) {
        const auto h = wnd->server().deviceHeader(key);
        ASSERT_TRUE(h) << key;
        EXPECT_FALSE(h->vir) << key;
    }
    EXPECT_EQ(wnd->server().deviceHeader(a57)->ic, 4);
    EXPECT_EQ(wnd->server().deviceHeader(a93)->oc, 8);

    // Closing the window closes the link; tovik then ends by itself.
    wnd.reset();
    const bool ended = QTest::qWaitFor([&]() { return platform::processGone(tovikPid); }, 20000);
    EXPECT_TRUE(ended) << "tovik still runs after its link closed";
    if (!ended)
        ::kill(tovikPid, SIGKILL);
    qunsetenv("VELMORA_LINK_PORT");
    qunsetenv("VELMORA_LN_DISCOVERY");
    qunsetenv("VELMORA_LN_BIND_IP");
    qunsetenv("VELMORA_LN_SERIAL_PORTS");
}

} // namespace
