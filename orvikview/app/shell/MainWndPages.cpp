// Main window: the page stack, page opening, reload, meters and the page builders.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/link/TextBytes.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/pages/PayloadConverters.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/project/sViewProject.h"

void MainWnd::showProjectPage()
{
    m_ui->stackedWidget->setCurrentIndex(ProjectSlot);
}

QString MainWnd::configText(int id) const
{
    const std::string_view t = m_config->text(id);
    return QString::fromUtf8(t.data(), static_cast<int>(t.size()));
}

bool MainWnd::pageShows(const DeviceFamily& family, const std::string& composeAddr) const
{
    const QWidget* page = family.pageOf(*this);
    return !composeAddr.empty() && page != nullptr && m_ui->stackedWidget->currentWidget() == page &&
           family.shownKey(*this) == composeAddr;
}

const DeviceFamily* MainWnd::shownFamilyOf(const std::string& composeAddr) const
{
    for (const DeviceFamily& family : DeviceFamilies::rows())
        if (pageShows(family, composeAddr))
            return &family;
    return nullptr;
}

void MainWnd::openDevicePage(const kyv::devheader_ptr& header)
{
    if (header == nullptr)
        return;
    openDevicePage(header->composeAddr());
}

void MainWnd::openDevicePage(const std::string& key)
{
    const kyv::devheader_ptr header = m_server.deviceHeader(key);
    if (header == nullptr) {
        showMessage(QStringLiteral("ADDR=(%1). NULL DEVICE!!!").arg(qstringFromStd(key)), 0);
        return;
    }
    if (header->stat == 0 || header->stat == 1) {
        showMessage(configText(header->stat == 0 ? 12 : 13).arg(qstringFromStd(header->name)), 0);
        return;
    }
    // The model word picks the page: a device id holding a model number picks nothing.
    const DeviceFamily* family = DeviceFamilies::forPage(key);
    if (family == nullptr) {
        GUI_LOG_WARN(QStringLiteral("no device page for %1").arg(qstringFromStd(key)));
        return;
    }
    family->build(*this, key, *header);
}

void MainWnd::reloadDevicePage(const std::string& composeAddr)
{
    reloadShownPage(composeAddr);
}

void MainWnd::reloadShownPage(const std::string& composeAddr)
{
    // The project page's selection would open the page the same way.
    if (shownFamilyOf(composeAddr) != nullptr && m_server.deviceHeader(composeAddr) != nullptr)
        openDevicePage(composeAddr);
}

void MainWnd::loadTQ61WPage(const std::string& composeAddr)
{
    sSevraTQ61WView* page = m_tq61wPage;
    page->resetChannels();
    RtHeader h(composeAddr, 0, true, 1);

    page->setMute(m_server.getMute(h), 0, true);
    page->setInverse(m_server.getInv(h), 0, true);
    page->setDb(double(m_server.getDb(h)), 0, true);
    page->setDelay(samplesToMs(m_server.getDelay(h)), 0, true);
    page->setCompress(drcFromMsg(m_server.getComp(h)), 0, true);
    page->setLimit(drcFromMsg(m_server.getLimit(h)), 0, true);
    page->setExpand(drcFromMsg(m_server.getExpand(h)), 0);
    page->setFeedback(m_server.getFeedback(h).level, 0);
    page->setNoiseGate(noiseGateFromMsg(m_server.getNoiseGate(h)), 0);
    page->setSigGen(sigGenFromMsg(m_server.getSigGen(h)), 0);
    page->setFir(firFromMsg(m_server.getFir(h)), 0);
    const vwData::hlpf_pair inHpf = hlpfTypeFromMsg(m_server.getHpf(h));
    page->setHpf(&inHpf, 0, true);
    // The loop's band: a cached record's own band field could name another band.
    for (int band = 0; band < sSevraTQ61WView::kInBands; ++band) {
        const vwData::peq eq = peqFromMsg(m_server.getPeq(h, band)).second;
        page->setPeq(&eq, 0, band, true);
    }
    page->setPeqBypass(m_server.getBypass(h, fidByte(RtFid::Peq)) != 0, 0, true);
    page->setDelayBypass(m_server.getBypass(h, fidByte(RtFid::Delay)) != 0, 0, true);
    page->setCompBypass(m_server.getBypass(h, fidByte(RtFid::Comp)) != 0, 0, true);
    page->setLimitBypass(m_server.getBypass(h, fidByte(RtFid::Limit)) != 0, 0, true);
    page->setExpandBypass(m_server.getBypass(h, fidByte(RtFid::Expand)) != 0, 0);
    page->setFeedbackBypass(m_server.getBypass(h, fidByte(RtFid::Feedback)) != 0, 0);
    page->setNoiseGateBypass(m_server.getBypass(h, fidByte(RtFid::NoiseGate)) != 0, 0);
    page->setSigGenBypass(m_server.getBypass(h, fidByte(RtFid::SigGen)) != 0, 0);
    page->setFirBypass(m_server.getBypass(h, fidByte(RtFid::Fir)) != 0, 0);

    for (int ch = 0; ch < sSevraTQ61WView::kOutChannels; ++ch) {
        h = RtHeader(composeAddr, ch, false, 1);
        page->setMute(m_server.getMute(h), ch, false);
        page->setInverse(m_server.getInv(h), ch, false);
        page->setDb(double(m_server.getDb(h)), ch, false);
        page->setDelay(samplesToMs(m_server.getDelay(h)), ch, false);
        const vwData::hlpf_pair hpf = hlpfTypeFromMsg(m_server.getHpf(h));
        page->setHpf(&hpf, ch, false);
        const vwData::hlpf_pair lpf = hlpfTypeFromMsg(m_server.getLpf(h));
        page->setLpf(&lpf, ch, false);
        page->setCompress(drcFromMsg(m_server.getComp(h)), ch, false);
        page->setLimit(drcFromMsg(m_server.getLimit(h)), ch, false);
        for (int band = 0; band < sSevraTQ61WView::kOutBands; ++band) {
            const vwData::peq eq = peqFromMsg(m_server.getPeq(h, band)).second;
            page->setPeq(&eq, ch, band, false);
        }
        page->setPeqBypass(m_server.getBypass(h, fidByte(RtFid::Peq)) != 0, ch, false);
        page->setDelayBypass(m_server.getBypass(h, fidByte(RtFid::Delay)) != 0, ch, false);
        page->setCompBypass(m_server.getBypass(h, fidByte(RtFid::Comp)) != 0, ch, false);
        page->setLimitBypass(m_server.getBypass(h, fidByte(RtFid::Limit)) != 0, ch, false);
    }

    QList<QString> presets;
    for (const std::string& name : m_server.getPresetList(composeAddr))
        presets.append(qstringFromStd(name));
    page->setPresetList(presets);
    page->setArrayName(qstringFromStd(m_project->arrayNameOf(composeAddr)));
    page->setUnitId(m_project->unitIdOf(composeAddr) + 1);
    page->composeAddr = composeAddr;
    if (const kyv::devheader_ptr header = m_server.deviceHeader(composeAddr)) {
        page->setDeviceName(header->name);
        page->setCurrentPreset(header->pid);
    }
    page->clearPresetAlarm();
    // Sends LED off to the unit through the hooker and selects input channel 0.
    page->resetLed();
    m_ui->stackedWidget->setCurrentIndex(TQ61WSlot);
}

void MainWnd::loadTQ508RWPage(const std::string& composeAddr)
{
    sSevraTQ508RWView* page = m_tq508rwPage;
    page->composeAddr = composeAddr;
    page->resetChannels();
    RtHeader h(composeAddr, 0, true, 1);

    page->setMute(m_server.getMute(h), 0, true);
    page->setInverse(m_server.getInv(h), 0, true);
    page->setDb(double(m_server.getDb(h)), 0, true);
    // The loop's band: a cached record's own band field could name another band.
    for (int band = 0; band < sSevraTQ508RWView::kInBands; ++band)
        page->setPeq(peqFromMsg(m_server.getPeq(h, band)).second, 0, band, true);
    page->setHpf(hlpfTypeFromMsg(m_server.getHpf(h)), 0, true);
    page->setLpf(hlpfTypeFromMsg(m_server.getLpf(h)), 0, true);
    page->setPeqBypass(m_server.getBypass(h, fidByte(RtFid::Peq)) != 0, 0, true);

    h = RtHeader(composeAddr, 0, false, 1);
    page->setMute(m_server.getMute(h), 0, false);
    page->setInverse(m_server.getInv(h), 0, false);
    page->setDb(double(m_server.getDb(h)), 0, false);
    page->setDelay(samplesToMs(m_server.getDelay(h)), 0);
    for (int band = 0; band < sSevraTQ508RWView::kOutBands; ++band)
        page->setPeq(peqFromMsg(m_server.getPeq(h, band)).second, 0, band, false);
    page->setHpf(hlpfTypeFromMsg(m_server.getHpf(h)), 0, false);
    page->setLpf(hlpfTypeFromMsg(m_server.getLpf(h)), 0, false);
    page->setCompress(drcFromMsg(m_server.getComp(h)), 0);
    page->setLimit(drcFromMsg(m_server.getLimit(h)), 0);
    page->setPeqBypass(m_server.getBypass(h, fidByte(RtFid::Peq)) != 0, 0, false);
    page->setDelayBypass(m_server.getBypass(h, fidByte(RtFid::Delay)) != 0, 0);
    page->setCompBypass(m_server.getBypass(h, fidByte(RtFid::Comp)) != 0, 0);
    page->setLimitBypass(m_server.getBypass(h, fidByte(RtFid::Limit)) != 0, 0);

    QList<QString> presets;
    for (const std::string& name : m_server.getPresetList(composeAddr))
        presets.append(qstringFromStd(name));
    page->setPresetList(presets);
    page->setArrayName(qstringFromStd(m_project->arrayNameOf(composeAddr)));
    page->setUnitId(m_project->unitIdOf(composeAddr) + 1);
    if (const kyv::devheader_ptr header = m_server.deviceHeader(composeAddr)) {
        page->setDeviceName(header->name);
        page->setCurrentPreset(header->pid);
    }
    page->clearPresetAlarm();
    page->selectFirstChannel();
    m_ui->stackedWidget->setCurrentIndex(TQ508RWSlot);
}

void MainWnd::onVoltage(const std::string& composeAddr, bool isin, int chaidx, bool drcFlag, uint8_t voltage)
{
    // Only the shown device's page; the page drops a channel past its count and keeps the level
    // within its meter.
    const DeviceFamily* family = DeviceFamilies::forMeter(composeAddr);
    if (family != nullptr && pageShows(*family, composeAddr))
        family->meterEntry(*this, drcFlag, voltage, chaidx, isin);
}

void MainWnd::markPresetFailure(const std::string& composeAddr)
{
    if (const DeviceFamily* family = shownFamilyOf(composeAddr))
        family->markFailure(*this);
}

void MainWnd::onPresetInvokeTimeout(const std::string& composeAddr)
{
    markPresetFailure(composeAddr);
    showMessage(configText(8), 0);
}

void MainWnd::onPresetInvokeErr(const std::string& composeAddr, const std::string& error)
{
    markPresetFailure(composeAddr);
    showMessage(configText(9).arg(qstringFromStd(error)), 0);
}

void MainWnd::applyPageTexts(BilingualText::Lang lang)
{
    // In the window's order: the project page, then the device pages as the stack holds them.
    if (lang == BilingualText::Lang::English)
        m_ui->page_pro->setEnglishText();
    else
        m_ui->page_pro->setChineseText();
    for (const DeviceFamily& family : DeviceFamilies::rows())
        family.applyTexts(*this, lang);
}

void MainWnd::increasePageFonts()
{
    // Each device page shows its header labels one point larger.
    for (const DeviceFamily& family : DeviceFamilies::rows())
        family.increaseFonts(*this);
}
