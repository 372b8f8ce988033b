// Main window: device reports and heartbeats from the backend server.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "orvikview/app/link/TextBytes.h"

void MainWnd::connectServer()
{
    connect(&m_server, &rtSvr::onsigStart, this, [this]() {
        m_serverStarted = true;
        launchBackends();
    });
    connect(&m_server, &rtSvr::onsigStartError, this,
            [this](const QString& error) { onServerStartError(error); });
    connect(&m_server, &rtSvr::onsigCfgs, this,
            [this](const std::string& ty1, const std::string& ty2) { addDeviceType(ty1, ty2); });
    connect(&m_server, &rtSvr::onsigSupportNetKey, this,
            [this](const std::string& key) { addNetSearchKey(key); });
    connect(&m_server, &rtSvr::onsigSupportUartKey, this,
            [this](const std::string& key) { addUartSearchKey(key); });
    connect(&m_server, &rtSvr::onsigPhyHeader, this,
            [this](const kyv::devheader_ptr& header) { onPhyHeader(header); });
    connect(&m_server, &rtSvr::onsigHeartBeatTimeout, this,
            [this](const std::string& name, const std::string& addr) { onHeartBeatTimeout(name, addr); });
    connect(&m_server, &rtSvr::onsigDeviceCheckTypeFailed, this, [this](const std::string& name) {
        const std::string_view text = m_config->text(11);
        showMessage(QString::fromUtf8(text.data(), static_cast<int>(text.size())).arg(qstringFromStd(name)), 0);
    });
}

void MainWnd::addDeviceType(const std::string& ty1, const std::string& ty2)
{
    // The project page's device tree takes the type pair here once the page exists.
    (void)ty1;
    (void)ty2;
}

void MainWnd::onPhyHeader(const kyv::devheader_ptr& header)
{
    // The project page and the network-audio route table take the device here once they exist.
    (void)header;
}

void MainWnd::onHeartBeatTimeout(const std::string& name, const std::string& composeAddr)
{
    // The device pages stop their progress and show "(%1) Timeout!!!" here once they exist.
    (void)name;
    (void)composeAddr;
}
