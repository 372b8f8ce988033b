// Main window: device reports and heartbeats from the backend server.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/link/TextBytes.h"
#include "orvikview/views/dlgDevRouteTbl.h"

// Turns what the backend server reports into changes on the project page, the route table, the
// device pages and the status text. Each server signal is tied to a lambda that forwards to a
// method of the window or acts directly on the project page or the route table. m_project and
// m_routeTableDialog start out null and are used unchecked, so both must be set before the first
// report arrives. Running connectServer twice would handle each signal twice, since Qt does not
// merge connections to lambdas.
void MainWnd::connectServer()
{
    // The launch waits for the server's own start report; a start error goes to onServerStartError
    // instead and launches nothing from here.
    connect(&m_server, &rtSvr::onsigStart, this, [this]() {
        m_serverStarted = true;
        launchBackends();
    });
    connect(&m_server, &rtSvr::onsigStartError, this, [this](const QString& error) { onServerStartError(error); });
    connect(&m_server, &rtSvr::onsigCfgs, this,
            [this](const std::string& ty1, const std::string& ty2) { addDeviceType(ty1, ty2); });
    connect(&m_server, &rtSvr::onsigSupportNetKey, this, [this](const std::string& key) { addNetSearchKey(key); });
    connect(&m_server, &rtSvr::onsigSupportUartKey, this, [this](const std::string& key) { addUartSearchKey(key); });
    connect(&m_server, &rtSvr::onsigPhyHeader, this, [this](const kyv::devheader_ptr& header) { onPhyHeader(header); });
    // Virtual devices only join the project page; unlike onPhyHeader, this path enters no receiver
    // in the route table.
    connect(&m_server, &rtSvr::onsigVirHeader, this, [this](const kyv::devheader_ptr& header) {
        if (header != nullptr)
            m_project->add_new_device(header);
    });
    // Announced streams send, speakers receive.
    connect(&m_server, &rtSvr::onsigAES67Dev, this, [this](const kyv::aes67ptr& stream) {
        if (stream == nullptr)
            return;
        m_routeTableDialog->addSender(stream->devaddr, stream->devname, stream->aes67ChannelCounts);
    });
    connect(&m_server, &rtSvr::onsig_has_aes67routeinfo, this, [this](const kyv::aes67_route_info& info) {
        // The sender's address is read through info.stream, so a report without one names no
        // sender to link.
        if (info.stream == nullptr) {
            GuiLog::warn(QStringLiteral("route report without a stream, ignored"));
            return;
        }
        // is_route is passed on as it came, so a report with false reaches the table too.
        m_routeTableDialog->setLink(info.stream->devaddr, info.recv_addr, info.s_ch, info.r_ch, info.is_route);
    });
    connect(&m_server, &rtSvr::onsigVoltage, this,
            [this](const std::string& a, bool in, int ch, bool drc, uint8_t v) { onVoltage(a, in, ch, drc, v); });
    // Meters of a device no page shows are dropped as they arrive.
    m_server.setMeterFilter([this](const std::string& a) { return lnPageShows(a) || shownPageOf(a) != nullptr; });
    connect(&m_server, &rtSvr::onsigPresetInvokeTimeout, this,
            [this](const std::string& a, int, int) { onPresetInvokeTimeout(a); });
    connect(&m_server, &rtSvr::onsigPresetInvokeErr, this,
            [this](const std::string& a, int, int, const std::string& m) { onPresetInvokeErr(a, m); });
    connect(&m_server, &rtSvr::onsigFileImportSucc, this, [this](const std::string& a) { reloadShownPage(a); });
    connect(&m_server, &rtSvr::onsigPresetInvokeSucc, this, [this](const std::string& a) { reloadShownPage(a); });
    connect(&m_server, &rtSvr::onsigHeartBeatTimeout, this,
            [this](const std::string& name, const std::string& addr) { onHeartBeatTimeout(name, addr); });
    connect(&m_server, &rtSvr::onsigDeviceCheckTypeFailed, this, [this](const std::string& name) {
        // A string_view need not end in a null byte, so the length is passed along with the
        // pointer.
        const std::string_view text = m_config->text(11);
        showMessage(QString::fromUtf8(text.data(), static_cast<int>(text.size())).arg(qstringFromStd(name)), 0);
    });
}

void MainWnd::addDeviceType(const std::string& ty1, const std::string& ty2)
{
    m_project->add_dev_type(qstringFromStd(ty1), qstringFromStd(ty2));
}

void MainWnd::onPhyHeader(const kyv::devheader_ptr& header)
{
    if (header == nullptr)
        return;
    m_project->add_new_device(header);
    if (header->ty1 == "Speaker")
        m_routeTableDialog->addReceiver(header->composeAddr(), header->name, 1);
}

void MainWnd::onHeartBeatTimeout(const std::string& name, const std::string& composeAddr)
{
    // The address decides whether a page is marked, and nothing is marked unless that device is
    // shown now; the message below appears either way.
    markPresetFailure(composeAddr);
    showMessage(configText(10).arg(qstringFromStd(name)), 0);
}
