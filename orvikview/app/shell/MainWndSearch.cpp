// Main window: backend launch, search keys and menus, network-card choice and DHCP.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/link/TextBytes.h"
#include "orvikview/app/shell/BackendLauncher.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

bool isTqKey(const std::string& key)
{
    return key.find("TQ508RW") != std::string::npos || key.find("TQ61W") != std::string::npos;
}

} // namespace

void MainWnd::onServerStartError(const QString& error)
{
    // No backend can reach a GUI without its server: say so and offer nothing that would need one.
    const QString text = QStringLiteral("start rt failed. %1").arg(error);
    menuBar()->setEnabled(false);
    m_ui->centralwidget->setEnabled(false);
    MsgBox::critical(nullptr, QString(), text);
    // The status area is connected once the window is placed in its frame.
    QTimer::singleShot(0, this, [this, text]() { showMessage(text, 0); });
}

void MainWnd::launchBackends()
{
    const QStringList programs = BackendLauncher::backendsToStart(*m_config);
    for (const QString& program : programs) {
        const BackendLauncher::Result r = m_launcher->launch(program, workingDir());
        if (r.started) {
            GUI_LOG_INFO(QStringLiteral("started backend %1 pid=%2").arg(program).arg(r.pid));
            m_server.noteLaunchedBackend(r.pid);
        } else {
            GUI_LOG_WARN(QStringLiteral("backend %1 skipped: %2").arg(program, r.error));
        }
    }
}

void MainWnd::addNetSearchKey(const std::string& key)
{
    const QString name = qstringFromStd(key);
    emit onsigNewDoc(name);
    if (QAction* entry = m_netSearchEntries.add(name))
        connect(entry, &QAction::triggered, this, [this, key]() { netSearch(key); });
}

void MainWnd::addUartSearchKey(const std::string& key)
{
    const QString name = qstringFromStd(key);
    emit onsigNewDoc(name);
    if (QAction* entry = m_uartSearchEntries.add(name))
        connect(entry, &QAction::triggered, this, [this, key]() { uartSearch(key); });
}

void MainWnd::uartSearch(const std::string& key)
{
    showProjectPage();
    m_server.uartSearch(key);
}

bool MainWnd::askForAddress()
{
    showMessage(QStringLiteral("The IP address is not selected. Please select an IP address .."), 0);
    m_netCardDialog->setCards(m_services.netCards());
    m_netCardDialog->exec();
    return !m_selectedIp.isEmpty();
}

void MainWnd::onCardChosen(const QString& card, const QString& ip)
{
    (void)card;
    m_selectedIp = ip;
    m_server.useIp(qstringToStd(ip));
    showMessage(QStringLiteral("Select the network port to search for the address (%1)...").arg(ip), 0);
}

void MainWnd::startDhcpFor(const QString& address)
{
    if (m_dhcp->isRunning())
        return;
    // Called on the server's thread: only a signal, which Qt queues to the status area.
    m_dhcp->setCallback([this](const std::string& lease) {
        emit onsigMsg(QStringLiteral("DHCP Message:%1").arg(qstringFromStd(lease)), 0);
    });
    // Offers, denials and send errors belong in the GUI's log, not only on its console.
    m_dhcp->setLogger(&m_server.logger());
    const DhcpStartResult result = m_dhcp->start(qstringToStd(address));
    showMessage(qstringFromStd(result.text), 0);
}

void MainWnd::netSearch(const std::string& key)
{
    const QString apipaText =
        QStringLiteral("APIPA(%1) cannot be used as a DHCP server address, Please change to static IP address!!!");
    if (isTqKey(key)) {
        if (m_selectedIp.isEmpty() && !askForAddress())
            return;
        showProjectPage();
        m_server.netSearch(key);
        return;
    }
    // Other device lines get their addresses from the built-in DHCP server on the chosen card.
    if (isApipaAddress(m_selectedIp)) {
        showMessage(apipaText.arg(m_selectedIp), 0);
        return;
    }
    if (m_selectedIp.isEmpty()) {
        if (!askForAddress())
            return;
        if (isApipaAddress(m_selectedIp)) {
            showMessage(apipaText.arg(m_selectedIp), 0);
            MsgBox::critical(nullptr, QStringLiteral("IP Address Error"),
                             QStringLiteral("Not a static IP\nplease set it in the network adapter!!!"));
            return;
        }
        startDhcpFor(m_selectedIp);
    }
    showProjectPage();
    m_server.netSearch(key);
}
