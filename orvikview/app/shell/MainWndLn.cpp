// Main window: the LN page's builder and every LN page signal turned into one command for the
// page's own device, with its status line.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "common/AppConfig.h"
#include "common/RtHeader.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/PayloadConverters.h"

#include <QStackedWidget>

#include <algorithm>

namespace {

vwData::drc lnDrcFromMsg(const rtmsg::DrcParam& m)
{
    vwData::drc d;
    d.attack = m.attack;
    d.release = m.release;
    d.threshold = m.threshold;
    d.ratio = m.ratio;
    return d;
}

} // namespace

bool MainWnd::isLnKey(const std::string& composeAddr)
{
    // Only the model word counts, as for the TQ pages: a device id holding "5700" picks nothing.
    const std::string model = modelWordOf(composeAddr);
    for (const char* word : {"3100", "5700", "9300", "LN31", "LN57", "LN93"})
        if (model.find(word) != std::string::npos)
            return true;
    return false;
}

bool MainWnd::lnPageShows(const std::string& composeAddr) const
{
    return !composeAddr.empty() && m_lnPage != nullptr && m_ui->stackedWidget->currentWidget() == m_lnPage &&
           m_lnPage->composeAddr == composeAddr;
}

void MainWnd::loadLnPage(int inputCount, int outputCount, const std::string& composeAddr)
{
    CLnView* page = m_lnPage;
    // The page serves eight channels a side; a wilder header must not size its loops.
    const int ic = std::clamp(inputCount, 0, CLnView::kMaxChannels);
    const int oc = std::clamp(outputCount, 0, CLnView::kMaxChannels);
    if (ic != inputCount || oc != outputCount)
        GUI_LOG_WARN(QStringLiteral("LN page of %1: %2 x %3 channels kept within 0..8")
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
        // Samples at 48 kHz as fractional ms: whole ms would lose up to a millisecond.
        page->setDelay(double(m_server.getDelay(h)) / 48.0, i, true);
        page->setCompress(lnDrcFromMsg(m_server.getComp(h)), i);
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
        page->setDelay(double(m_server.getDelay(h)) / 48.0, o, false);
        page->setLimit(lnDrcFromMsg(m_server.getLimit(h)), o);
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

QString MainWnd::lnOfflineOr(const QString& text) const
{
    const std::string& key = m_lnPage->composeAddr;
    if (m_server.isServed(key))
        return text;
    // No backend link serves the device: a success line would report what never left.
    const kyv::devheader_ptr h = m_server.deviceHeader(key);
    return configText(12).arg(h != nullptr ? qstringFromStd(h->name) : qstringFromStd(key));
}

void MainWnd::connectLnPage()
{
    CLnView* p = m_lnPage;
    const auto key = [p]() { return p->composeAddr; };
    const std::set<std::string> none;
    connect(p, &CLnView::onsigMute, this,
            [this, key](int i, bool in, bool v) { m_server.setMute(RtHeader(key(), i, in, 1), v); });
    connect(p, &CLnView::onsigInverse, this,
            [this, key](int i, bool in, bool v) { m_server.setInv(RtHeader(key(), i, in, 1), v); });
    connect(p, &CLnView::onsigSolo, this,
            [this, key](int i, bool in, bool v) { m_server.setSolo(RtHeader(key(), i, in, 1), v); });
    connect(p, &CLnView::onsigDb, this, [this, key, none](int i, bool in, double v) {
        RtHeader h(key(), i, in, 1);
        m_server.setDb(h, float(v), none);
    });
    connect(p, &CLnView::onsigDelay, this, [this, key, none](int i, bool in, vwData::delay d) {
        RtHeader h(key(), i, in, 1);
        m_server.setDelay(h, uint32_t(std::max<int32_t>(d.samples, 0)), none);
    });
    connect(p, &CLnView::onsigCompress, this, [this, key, none](int i, bool in, vwData::drc d) {
        RtHeader h(key(), i, in, 1);
        m_server.setComp(h, drcToMsg(d), none);
    });
    connect(p, &CLnView::onsigLimit, this, [this, key, none](int i, bool in, vwData::drc d) {
        RtHeader h(key(), i, in, 1);
        m_server.setLimit(h, drcToMsg(d), none);
    });
    connect(p, &CLnView::onsigHpf, this, [this, key, none](int i, bool in, vwData::hlpf_pair f) {
        RtHeader h(key(), i, in, 1);
        m_server.setHpf(h, hlpfToMsg(f), none);
    });
    connect(p, &CLnView::onsigLpf, this, [this, key, none](int i, bool in, vwData::hlpf_pair f) {
        RtHeader h(key(), i, in, 1);
        m_server.setLpf(h, hlpfToMsg(f), none);
    });
    connect(p, &CLnView::onsigGroup, this,
            [this, key](int i, bool in, int, int g) { m_server.setGroupLink(RtHeader(key(), i, in, 1), g); });
    connect(p, &CLnView::onsigPeq, this,
            [this](int i, bool in, int band, vwData::peq eq) { sendLnPeq(i, in, band, eq); });
    connect(p, &CLnView::onsigRouteChanged, this,
            [this](int32_t out, std::vector<float> row) { sendLnRoute(out, row); });
    connect(p, &CLnView::onsigReturn, this, [this]() { showProjectPage(); });

    connect(p, &CLnView::onsigPresetCall, this, [this, key](int no) {
        m_server.invokePreset(key(), no);
        showMessage(QStringLiteral("Switching presets (%1)").arg(no), 0);
    });
    connect(p, &CLnView::onsigPresetSave, this, [this, key](int no) {
        m_server.savePreset(key(), no);
        showMessage(lnOfflineOr(QStringLiteral("Saved successfully...")), 0);
    });
    connect(p, &CLnView::onsigPresetRemove, this, [this, key](int no) {
        m_server.removePreset(key(), no);
        showMessage(lnOfflineOr(QStringLiteral("Successfully deleted preset (%1)").arg(no)), 0);
    });
    connect(p, &CLnView::onsigPresetSaveas, this, [this, key](int src, int dest) {
        m_server.saveAsPreset(key(), src, dest);
        showMessage(QStringLiteral("Save as (%1) preset").arg(dest), 0);
    });
    connect(p, &CLnView::onsigPresetRename, this, [this](int no, QString name) { renameLnPreset(no, name); });
    connect(p, &CLnView::onsigDeviceRename, this, [this](QString name) { renameLnDevice(name); });
    connect(p, &CLnView::onsigSaveToPc, this, [this](QString path) { exportLnFile(path); });
    connect(p, &CLnView::onsigLoadFromPc, this, [this](QString path) { importLnFile(path); });
}

void MainWnd::sendLnPeq(int chaidx, bool isin, int band, const vwData::peq& eq)
{
    m_server.setPeq(RtHeader(m_lnPage->composeAddr, chaidx, isin, 1), peqToMsg(eq, uint8_t(band)), {});
}

void MainWnd::sendLnRoute(int output, const std::vector<float>& row)
{
    m_server.setRoute(RtHeader(m_lnPage->composeAddr, output, false, 1), row);
}

void MainWnd::renameLnPreset(int no, const QString& name)
{
    m_server.renamePreset(m_lnPage->composeAddr, no, nameBytes(name));
    showMessage(QStringLiteral("Preset rename to: (%1)").arg(name), 0);
}

void MainWnd::renameLnDevice(const QString& name)
{
    const std::string& key = m_lnPage->composeAddr;
    m_server.renameDevice(key, nameBytes(name));
    m_project->dev_rename(qstringFromStd(key), name);
    showMessage(QStringLiteral("Device renamed to: (%1)").arg(name), 0);
}

void MainWnd::exportLnFile(const QString& path)
{
    m_server.saveToFile(m_lnPage->composeAddr, nameBytes(path));
    showMessage(lnOfflineOr(QStringLiteral("Successfully exported file to: (%1)").arg(path)), 0);
}

void MainWnd::importLnFile(const QString& path)
{
    m_server.importFile(m_lnPage->composeAddr, nameBytes(path));
    showMessage(QStringLiteral("Importing file: (%1)").arg(path), 0);
}
