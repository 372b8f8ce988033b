// Main window: the page stack, page opening, reload, meters and the page builders.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/shell/DeviceFamilies.h"
#include "orvikview/app/shell/PageFill.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"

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

// The builders say which blocks each side carries, in the order the page takes them (PageFill
// reads and converts each once); what surrounds them is each page's own order.
void MainWnd::loadTQ61WPage(const std::string& composeAddr)
{
    using B = PageBlock;
    using Page = sSevraTQ61WView;
    Page* page = m_tq61wPage;
    page->resetChannels();
    PageFill<Page> fill(m_server, composeAddr, *page);
    // The input has no low-pass.
    fill.side<B::Mute, B::Inverse, B::Db, B::Delay, B::Compress, B::Limit, B::Expand, B::Feedback, B::NoiseGate,
              B::SigGen, B::Fir, B::Hpf, B::Peq, B::PeqBypass, B::DelayBypass, B::CompBypass, B::LimitBypass,
              B::ExpandBypass, B::FeedbackBypass, B::NoiseGateBypass, B::SigGenBypass, B::FirBypass>(
        {true, 1, Page::kInBands});
    fill.side<B::Mute, B::Inverse, B::Db, B::Delay, B::Hpf, B::Lpf, B::Compress, B::Limit, B::Peq, B::PeqBypass,
              B::DelayBypass, B::CompBypass, B::LimitBypass>({false, Page::kOutChannels, Page::kOutBands});
    fill.presetList();
    fill.arrayPlace(*m_project);
    page->composeAddr = composeAddr;
    fill.deviceHeader();
    page->clearPresetAlarm();
    // Sends LED off to the unit through the hooker and selects input channel 0.
    page->resetLed();
    m_ui->stackedWidget->setCurrentIndex(TQ61WSlot);
}

void MainWnd::loadTQ508RWPage(const std::string& composeAddr)
{
    using B = PageBlock;
    using Page = sSevraTQ508RWView;
    Page* page = m_tq508rwPage;
    page->composeAddr = composeAddr;
    page->resetChannels();
    PageFill<Page> fill(m_server, composeAddr, *page);
    fill.side<B::Mute, B::Inverse, B::Db, B::Peq, B::Hpf, B::Lpf, B::PeqBypass>({true, 1, Page::kInBands});
    fill.side<B::Mute, B::Inverse, B::Db, B::Delay, B::Peq, B::Hpf, B::Lpf, B::Compress, B::Limit, B::PeqBypass,
              B::DelayBypass, B::CompBypass, B::LimitBypass>({false, 1, Page::kOutBands});
    fill.presetList();
    fill.arrayPlace(*m_project);
    fill.deviceHeader();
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
