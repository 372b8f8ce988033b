// Main window: the project page's unit requests (parameter files, virtual devices, copying one
// unit's parameters to others) and switching off every speaker's identification LED.
#include "orvikview/app/shell/MainWnd.h"

#include "common/RtHeader.h"
#include "common/kyv/DeviceKey.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/pages/PayloadConverters.h"
#include "orvikview/pages/sSevraTQ508RWView.h"

#include <algorithm>
#include <climits>
#include <cstdint>

void MainWnd::loadUnitFile(const QString& key, const QString& path)
{
    const std::string k = qstringToStd(key);
    m_server.importFile(k, nameBytes(path));
    // That one page's progress, whatever the model: the project page has none of its own.
    m_tq508rwPage->showProgress(DeviceFamilies::perUnitMsOf(k));
    // The file may hold another mute: the canvas follows the cached input channel 0.
    m_project->setUnitMute(k, m_server.getMute(RtHeader(k, 0, true, 1)));
}

void MainWnd::saveUnitFile(const QString& key, const QString& path)
{
    m_server.saveToFile(qstringToStd(key), nameBytes(path));
}

void MainWnd::createVirtualDevice(const QString& ty1, const QString& ty2, const QString& addr)
{
    const kyv::DeviceKey key{qstringToStd(ty1), qstringToStd(ty2), qstringToStd(addr)};
    m_server.createVir(key.text(), key.model);
}

void MainWnd::syncUnitData(const std::string& key, const std::set<std::string>& friends)
{
    const int perUnit = DeviceFamilies::perUnitMsOf(key);
    const bool mute = m_server.getMute(RtHeader(key, 0, true, 1));
    m_project->setUnitMute(key, mute);
    for (const std::string& f : friends)
        m_project->setUnitMute(f, mute);
    m_server.syncDevice(key, friends);
    // A set too large for an int of milliseconds waits the longest the dialog can.
    const int64_t total = int64_t(friends.size()) * perUnit;
    m_tq508rwPage->showProgress(int(std::min<int64_t>(total, INT_MAX)));
}

void MainWnd::turnOffSpeakerLeds()
{
    for (const kyv::devheader_ptr& header : m_server.devices()) {
        if (header == nullptr || !DeviceFamilies::isSpeakerType(header->ty1))
            continue;
        const std::string key = header->composeAddr();
        m_server.setLed(key, false);
        m_project->setUnitLight(key, false);
    }
}
