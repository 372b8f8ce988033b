// The real main window, offscreen, over the real backends on loopback. Each test gets a
// temporary working folder whose backends/ holds the built sevra, tovik and/or brael, a link port and
// device-port addresses of its own, fake units it sets up before the window starts, searches on
// the card 127.0.0.1, and a close that expects every backend the window started to end.
//
//     install(Backend::Sevra);
//     addTqUnit(fakes::TqModel::TQ61W, [](fakes::FakeTqUnit& u) { /* seed */ });
//     (or install(Backend::Tovik); addLnUnit(lnUnit); addLnBus({lnUnit}))
//     start();
//     ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {"TQ61W"}));
//     netSearch("TQ61W");
//     ASSERT_TRUE(waitForHeaders(1));
//     closeAndExpectBackendsEnd();
#pragma once

#include "common/AppConfig.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/shell/BackendLauncher.h"
#include "orvikview/app/shell/MainWnd.h"
#include "platform/StaleProcesses.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/FakeTqUnit.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PtyPair.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStringList>
#include <QTableWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The real detached start, with the pids kept so a test can watch the processes end.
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

class MainWndEndToEnd : public ::testing::Test
{
public:
    enum class Backend { Sevra, Tovik, Brael };

    // A free TCP port on 127.0.0.1, for the local link of one test.
    static quint16 freeLoopbackPort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

    // The entry of a search or document menu showing `text`; null when there is none.
    static QAction* entry(QMenu* menu, const QString& text)
    {
        for (QAction* a : menu->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

protected:
    void SetUp() override
    {
        guiTestApp();
        ASSERT_TRUE(m_dir.isValid());
        m_config = std::make_unique<AppConfig>(m_dir.filePath("backends/cfg_orvik.ini").toStdString(), "");
        m_config->value("[backend_zelmar_ln]") = "0";
        m_config->value("[backend_sevra_tq]") = "0";
        m_config->value("[aes67_enable]") = "0";
        m_port = freeLoopbackPort();
        ASSERT_NE(m_port, 0);
        // Both ends of the link move to the test's port; the backends inherit the environment.
        setEnv("VELMORA_LINK_PORT", std::to_string(m_port));
    }

    void TearDown() override
    {
        if (m_wnd)
            m_wnd.reset();
        // Whatever a failed test left running goes now, so no backend outlives its test.
        for (int pid : m_launcher.pids) {
            if (!platform::processGone(pid)) {
                ::kill(pid, SIGKILL);
                EXPECT_TRUE(QTest::qWaitFor([pid]() { return platform::processGone(pid); }, 5000)) << pid;
            }
        }
        for (const auto& [name, value] : m_env)
            qunsetenv(name.c_str());
    }

    // --- before start() ---

    // Links the built program into backends/ and enables it; a program not built fails the test.
    void install(Backend backend)
    {
        if (backend == Backend::Brael) {
            // Stream discovery needs no unit: it listens on the card the window hands it.
            const QString built = QStringLiteral(VELMORA_APP_DIR "/backends/braellib/brael");
            ASSERT_TRUE(QFileInfo(built).isExecutable()) << "not built: " << built.toStdString();
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("backends/braellib")));
            ASSERT_TRUE(QFile::link(built, m_dir.filePath(QStringLiteral("backends/braellib/brael"))));
            m_config->value("[aes67_enable]") = "1";
            m_brael = true;
            return;
        }
        const bool sevra = backend == Backend::Sevra;
        const QString built = QString::fromLatin1(sevra ? VELMORA_APP_DIR "/backends/sevralib/sevra"
                                                        : VELMORA_APP_DIR "/backends/toviklib/tovik");
        ASSERT_TRUE(QFileInfo(built).isExecutable()) << "not built: " << built.toStdString();
        const QString folder = sevra ? QStringLiteral("backends/sevralib") : QStringLiteral("backends/toviklib");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(folder));
        ASSERT_TRUE(QFile::link(built, m_dir.filePath(folder + (sevra ? "/sevra" : "/tovik"))));
        m_config->value(sevra ? "[backend_sevra_tq]" : "[backend_zelmar_ln]") = "1";
        // The backend binds its device ports on a loopback address of this test's own, and
        // searches only the fakes the test adds: no multicast, broadcast or real serial port.
        if (sevra) {
            m_sevraLocal = std::make_unique<fakes::LoopbackClaim>(std::vector<uint16_t>{58888, 59999});
            setEnv("VELMORA_TQ_BIND_IP", m_sevraLocal->ip());
            if (m_env.count("VELMORA_TQ_DISCOVERY") == 0)
                setEnv("VELMORA_TQ_DISCOVERY", "");
        } else {
            m_tovikLocal = std::make_unique<fakes::LoopbackClaim>(std::vector<uint16_t>{10001});
            setEnv("VELMORA_LN_BIND_IP", m_tovikLocal->ip());
            if (m_env.count("VELMORA_LN_DISCOVERY") == 0)
                setEnv("VELMORA_LN_DISCOVERY", "");
            if (m_env.count("VELMORA_LN_SERIAL_PORTS") == 0)
                setEnv("VELMORA_LN_SERIAL_PORTS", "");
        }
    }

    // A fake TQ unit that sevra's discovery reaches instead of the multicast group; `setUp`
    // seeds its parameters before anything asks for them.
    fakes::FakeTqUnit& addTqUnit(fakes::TqModel model, const std::function<void(fakes::FakeTqUnit&)>& setUp = {})
    {
        m_tqUnits.push_back(std::make_unique<fakes::FakeTqUnit>(model));
        fakes::FakeTqUnit& unit = *m_tqUnits.back();
        if (setUp)
            setUp(unit);
        std::string targets;
        for (const auto& u : m_tqUnits)
            targets += (targets.empty() ? "" : ",") + u->ip() + ":" + std::to_string(fakes::FakeTqUnit::kDiscoveryPort);
        setEnv("VELMORA_TQ_DISCOVERY", targets);
        return unit;
    }

    // A fake LN device on the network that tovik's search reaches instead of the broadcast.
    fakes::FakeLnDevice& addLnUnit(const fakes::LnFakeUnit& lnUnit)
    {
        m_lnUnits.push_back(std::make_unique<fakes::FakeLnDevice>(lnUnit));
        fakes::FakeLnDevice& unit = *m_lnUnits.back();
        EXPECT_TRUE(unit.ok()) << lnUnit.name;
        std::string targets;
        for (const auto& u : m_lnUnits)
            targets += (targets.empty() ? "" : ",") + u->target();
        setEnv("VELMORA_LN_DISCOVERY", targets);
        return unit;
    }

    // LN devices sharing one serial line, behind a pty that tovik's serial search walks in
    // place of the machine's ports.
    fakes::FakeLnDevice& addLnBus(const std::vector<fakes::LnFakeUnit>& units)
    {
        m_ptys.push_back(std::make_unique<fakes::PtyPair>());
        fakes::PtyPair& pty = *m_ptys.back();
        EXPECT_TRUE(pty.ready());
        m_lnBuses.push_back(std::make_unique<fakes::FakeLnDevice>(pty.b(), units));
        std::string ports;
        for (const auto& p : m_ptys)
            ports += (ports.empty() ? "" : ",") + p->a();
        setEnv("VELMORA_LN_SERIAL_PORTS", ports);
        return *m_lnBuses.back();
    }

    // An environment variable the backends inherit; unset when the test ends.
    void setEnv(const std::string& name, const std::string& value)
    {
        m_env[name] = value;
        qputenv(name.c_str(), QByteArray::fromStdString(value));
    }

    AppConfig& config() { return *m_config; }
    QString workingDir() const { return m_dir.path(); }

    // --- the window ---

    // Builds the window on the test's port; its server must start and launch every installed
    // backend. Call through ASSERT_NO_FATAL_FAILURE; again after closeAndExpectBackendsEnd() for
    // a later run in the same working folder.
    void start()
    {
        MainWnd::Services s;
        s.config = m_config.get();
        s.launcher = &m_launcher;
        s.dhcp = &m_dhcp;
        s.netCards = []() { return NetCardMap{{QStringLiteral("lo"), {QStringLiteral("127.0.0.1")}}}; };
        s.serverPort = m_port;
        s.workingDir = m_dir.path();
        // A second run in the same folder starts its own backends.
        const std::size_t before = m_launcher.pids.size();
        m_wnd = std::make_unique<MainWnd>(nullptr, s);
        ASSERT_TRUE(m_wnd->serverStarted());
        const std::size_t installed = (m_sevraLocal ? 1u : 0u) + (m_tovikLocal ? 1u : 0u) + (m_brael ? 1u : 0u);
        ASSERT_EQ(m_launcher.pids.size() - before, installed);
    }

    MainWnd& wnd() { return *m_wnd; }
    WatchingLauncher& launcher() { return m_launcher; }
    // Texts of the message boxes shown so far; every box is answered Ok.
    const QStringList& boxTexts() const { return m_boxTexts; }

    // --- search ---

    // Until every key is in the menu (the backends announce them once their links are up).
    bool waitForSearchKeys(QMenu* menu, const QStringList& keys, int ms = 20000)
    {
        return QTest::qWaitFor(
            [&]() {
                for (const QString& k : keys)
                    if (entry(menu, k) == nullptr)
                        return false;
                return true;
            },
            ms);
    }

    // Triggers the key's network search; the card question, asked while no card is chosen, is
    // answered with the first card of the list (127.0.0.1).
    void netSearch(const QString& key)
    {
        QAction* a = entry(m_wnd->netSearchMenu(), key);
        ASSERT_NE(a, nullptr) << key.toStdString();
        if (m_wnd->selectedIp().isEmpty()) {
            whenModalShown([](QWidget* modal) {
                auto* dlg = qobject_cast<dlgNetWorkCardTable*>(modal);
                ASSERT_NE(dlg, nullptr);
                emit dlg->onsigCard(dlg->table()->item(0, 0)->text(), dlg->table()->item(0, 1)->text());
                dlg->accept();
            });
        }
        a->trigger();
        ASSERT_EQ(m_wnd->selectedIp(), QStringLiteral("127.0.0.1"));
    }

    void uartSearch(const QString& key)
    {
        QAction* a = entry(m_wnd->uartSearchMenu(), key);
        ASSERT_NE(a, nullptr) << key.toStdString();
        a->trigger();
    }

    // Until `count` devices are reported with their full parameter report (state 2 at its end).
    bool waitForHeaders(std::size_t count, int ms = 30000)
    {
        return QTest::qWaitFor(
            [&]() {
                std::size_t complete = 0;
                for (const auto& h : m_wnd->server().devices())
                    complete += h->stat == 2 ? 1 : 0;
                return complete >= count;
            },
            ms);
    }

    // --- close ---

    // Destroys the window, which closes every link; each backend still running must then end by
    // itself (one killed by the test has ended already).
    void closeAndExpectBackendsEnd(int ms = 20000)
    {
        m_wnd.reset();
        for (int pid : m_launcher.pids) {
            const bool ended = QTest::qWaitFor([pid]() { return platform::processGone(pid); }, ms);
            EXPECT_TRUE(ended) << "backend " << pid << " still runs after its links closed";
        }
    }

private:
    QTemporaryDir m_dir;
    QStringList m_boxTexts;
    MsgBox::Override m_answer{[this](const MsgBox::Request& r) {
        m_boxTexts.append(r.text);
        return int(QMessageBox::Ok);
    }};
    std::unique_ptr<AppConfig> m_config;
    quint16 m_port = 0;
    std::map<std::string, std::string> m_env;
    std::unique_ptr<fakes::LoopbackClaim> m_sevraLocal;
    std::unique_ptr<fakes::LoopbackClaim> m_tovikLocal;
    bool m_brael = false;
    std::vector<std::unique_ptr<fakes::FakeTqUnit>> m_tqUnits;
    std::vector<std::unique_ptr<fakes::FakeLnDevice>> m_lnUnits;
    std::vector<std::unique_ptr<fakes::PtyPair>> m_ptys; // declared first: each bus closes before its pty
    std::vector<std::unique_ptr<fakes::FakeLnDevice>> m_lnBuses;
    WatchingLauncher m_launcher;
    DhcpServer m_dhcp;
    std::unique_ptr<MainWnd> m_wnd;
};
