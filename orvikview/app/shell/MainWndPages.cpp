// Main window: the page stack, page opening, reload, meters and the page builders.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/PayloadConverters.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/project/sViewProject.h"

namespace {

vwData::drc drcFromMsg(const rtmsg::DrcParam& m)
{
    vwData::drc d;
    d.attack = m.attack;
    d.release = m.release;
    d.threshold = m.threshold;
    d.ratio = m.ratio;
    return d;
}

vwData::noiseGate noiseGateFromMsg(const rtmsg::NoiseGateParam& m)
{
    vwData::noiseGate g;
    g.openms = m.open;
    g.closems = m.close;
    g.threshold = m.threshold;
    return g;
}

vwData::sigGen sigGenFromMsg(const rtmsg::SigGenParam& m)
{
    vwData::sigGen g;
    g.type = m.type;
    g.freq = float(m.freq);
    g.level = m.level;
    return g;
}

} // namespace

// A word elsewhere in the key (a device id holding "3100", say) picks nothing.
std::string MainWnd::modelWordOf(const std::string& key)
{
    const std::string::size_type first = key.find('/');
    if (first == std::string::npos)
        return std::string();
    const std::string::size_type second = key.find('/', first + 1);
    return key.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
}

void MainWnd::showProjectPage()
{
    m_ui->stackedWidget->setCurrentIndex(ProjectSlot);
}

QString MainWnd::configText(int id) const
{
    const std::string_view t = m_config->text(id);
    return QString::fromUtf8(t.data(), static_cast<int>(t.size()));
}

tqPageFrame* MainWnd::shownPageOf(const std::string& composeAddr) const
{
    if (composeAddr.empty())
        return nullptr;
    if (m_ui->stackedWidget->currentWidget() == m_tq508rwPage && m_tq508rwPage->composeAddr == composeAddr)
        return m_tq508rwPage;
    if (m_ui->stackedWidget->currentWidget() == m_tq61wPage && m_tq61wPage->composeAddr == composeAddr)
        return m_tq61wPage;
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
    const std::string model = modelWordOf(key);
    if (model == "TQ508RW")
        loadTQ508RWPage(key);
    else if (model == "TQ61W")
        loadTQ61WPage(key);
    else
        loadLnPage(header->ic, header->oc, key);
}

void MainWnd::reloadDevicePage(const std::string& composeAddr)
{
    reloadShownPage(composeAddr);
}

void MainWnd::reloadShownPage(const std::string& composeAddr)
{
    // The project page's selection would open the page the same way.
    if ((shownPageOf(composeAddr) != nullptr || lnPageShows(composeAddr)) && m_server.deviceHeader(composeAddr) != nullptr)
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
    // Samples at 48 kHz as fractional ms: whole ms would lose up to a millisecond.
    page->setDelay(double(m_server.getDelay(h)) / 48.0, 0, true);
    page->setCompress(drcFromMsg(m_server.getComp(h)), 0, true);
    page->setLimit(drcFromMsg(m_server.getLimit(h)), 0, true);
    page->setExpand(drcFromMsg(m_server.getExpand(h)), 0);
    page->setFeedback(m_server.getFeedback(h).level, 0);
    page->setNoiseGate(noiseGateFromMsg(m_server.getNoiseGate(h)), 0);
    page->setSigGen(sigGenFromMsg(m_server.getSigGen(h)), 0);
    vwData::firData fir;
    fir.coeffs = std::move(m_server.getFir(h).coefs);
    page->setFir(fir, 0);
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
        page->setDelay(double(m_server.getDelay(h)) / 48.0, ch, false);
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
    // Samples at 48 kHz as fractional ms: whole ms would lose up to a millisecond.
    page->setDelay(double(m_server.getDelay(h)) / 48.0, 0);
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
    if (isLnKey(composeAddr)) {
        // The page drops a channel past its count and keeps the level within its meter.
        if (lnPageShows(composeAddr))
            m_lnPage->setVoltage(drcFlag, voltage, chaidx, isin);
        return;
    }
    // The page is chosen by the model word: a device id holding a model number picks nothing.
    const tqPageFrame* shown = shownPageOf(composeAddr);
    const std::string model = modelWordOf(composeAddr);
    if (shown == m_tq508rwPage && m_tq508rwPage != nullptr && model == "TQ508RW")
        m_tq508rwPage->setVoltage(drcFlag, voltage, chaidx, isin);
    else if (shown == m_tq61wPage && m_tq61wPage != nullptr && model == "TQ61W")
        m_tq61wPage->setVoltage(drcFlag, int8_t(voltage), chaidx, isin);
}

void MainWnd::markPresetFailure(const std::string& composeAddr)
{
    if (lnPageShows(composeAddr)) {
        m_lnPage->stopProgress();
        m_lnPage->showPresetAlarm();
    }
    if (tqPageFrame* page = shownPageOf(composeAddr)) {
        page->stopProgress();
        page->showPresetAlarm();
    }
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
    // In the window's order: project page, LN page, TQ508RW page, TQ61W page.
    if (lang == BilingualText::Lang::English)
        m_ui->page_pro->setEnglishText();
    else
        m_ui->page_pro->setChineseText();
    if (lang == BilingualText::Lang::English)
        m_lnPage->setEnglishText();
    else
        m_lnPage->setChineseText();
    for (tqPageFrame* page : {static_cast<tqPageFrame*>(m_tq508rwPage), static_cast<tqPageFrame*>(m_tq61wPage)}) {
        if (lang == BilingualText::Lang::English)
            page->setEnglishText();
        else
            page->setChineseText();
    }
}

void MainWnd::increasePageFonts()
{
    // LN page, TQ61W page, TQ508RW page: each shows its header labels one point larger.
    m_lnPage->increaseFontSize();
    m_tq61wPage->increaseFontSize();
    m_tq508rwPage->increaseFontSize();
}
