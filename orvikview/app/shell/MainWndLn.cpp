// Main window: the LN page's builder and every LN page signal turned into one command for the
// page's own device, with its status line.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "common/RtHeader.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/link/TextBytes.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/DelaySamples.h"
#include "orvikview/pages/PayloadConverters.h"

#include <QStackedWidget>

#include <algorithm>

void MainWnd::loadLnPage(int inputCount, int outputCount, const std::string& composeAddr)
{
    CLnView* page = m_lnPage;
    // The page serves eight channels a side; a wilder header must not size its loops.
    const int ic = std::clamp(inputCount, 0, CLnView::kMaxChannels);
    const int oc = std::clamp(outputCount, 0, CLnView::kMaxChannels);
    if (ic != inputCount || oc != outputCount)
        GUI_LOG_WARN(QStringLiteral("page of %1: %2 x %3 channels kept within 0..8")
                         .arg(qstringFromStd(composeAddr))
                         .arg(inputCount)
                         .arg(outputCount));
    page->composeAddr = composeAddr;
    page->resetPage();
    page->setInputCount(ic);
    page->setOutputCount(oc);

    std::vector<int> inGroups;
    for (int i = 0; i < ic; ++i) {
        const RtHeader h(composeAddr, i, true, 1);
        inGroups.push_back(m_server.getGroupLink(h));
        page->setMute(m_server.getMute(h), i, true);
        page->setInverse(m_server.getInv(h), i, true);
        page->setDb(double(m_server.getDb(h)), i, true);
        page->setDelay(samplesToMs(m_server.getDelay(h)), i, true);
        page->setCompress(drcFromMsg(m_server.getComp(h)), i);
        // The loop's band: a cached record's own band field could name another band.
        for (int band = 0; band < CLnView::kInBands; ++band) {
            const vwData::peq eq = peqFromMsg(m_server.getPeq(h, band)).second;
            page->setPeq(&eq, i, band, true);
        }
    }
    for (const auto& [g, members] : CLnView::groupSets(inGroups, ic))
        page->setGroup(g, members, true);

    std::vector<int> outGroups;
    for (int o = 0; o < oc; ++o) {
        const RtHeader h(composeAddr, o, false, 1);
        outGroups.push_back(m_server.getGroupLink(h));
        page->setMute(m_server.getMute(h), o, false);
        page->setInverse(m_server.getInv(h), o, false);
        page->setSolo(m_server.getSolo(h), o);
        page->setDb(double(m_server.getDb(h)), o, false);
        page->setDelay(samplesToMs(m_server.getDelay(h)), o, false);
        page->setLimit(drcFromMsg(m_server.getLimit(h)), o);
        page->setRoute(m_server.getRoute(h), o);
        const vwData::hlpf_pair hp = hlpfTypeFromMsg(m_server.getHpf(h));
        const vwData::hlpf_pair lp = hlpfTypeFromMsg(m_server.getLpf(h));
        page->setHpf(&hp, o);
        page->setLpf(&lp, o);
        for (int band = 0; band < CLnView::kOutBands; ++band) {
            const vwData::peq eq = peqFromMsg(m_server.getPeq(h, band)).second;
            page->setPeq(&eq, o, band, false);
        }
    }
    for (const auto& [g, members] : CLnView::groupSets(outGroups, oc))
        page->setGroup(g, members, false);

    QList<QString> presets;
    for (const std::string& name : m_server.getPresetList(composeAddr))
        presets.append(qstringFromStd(name));
    page->setPresetList(presets);
    if (const kyv::devheader_ptr header = m_server.deviceHeader(composeAddr)) {
        page->setDeviceName(header->name);
        page->setCurrentPreset(header->pid);
    }
    m_ui->stackedWidget->setCurrentWidget(page);
    page->clearPresetAlarm();
    page->selectFirstChannel();
}

void MainWnd::sendLnPeq(int chaidx, bool isin, int band, const vwData::peq& eq)
{
    m_lnHooker.sendLnPeq(chaidx, isin, band, eq);
}

void MainWnd::sendLnRoute(int output, const std::vector<float>& row)
{
    m_lnHooker.sendLnRoute(output, row);
}

void MainWnd::renameLnPreset(int no, const QString& name)
{
    m_lnHooker.renameLnPreset(no, name);
}

void MainWnd::renameLnDevice(const QString& name)
{
    m_lnHooker.renameLnDevice(name);
}

void MainWnd::exportLnFile(const QString& path)
{
    m_lnHooker.exportLnFile(path);
}

void MainWnd::importLnFile(const QString& path)
{
    m_lnHooker.importLnFile(path);
}
