// Main window: the CLnView page's builder, and the page's commands, which its hooker carries.
#include "orvikview/app/shell/MainWnd.h"

#include "ui_MainWnd.h"

#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/shell/PageFill.h"
#include "orvikview/pages/CLnView.h"

#include <QStackedWidget>

#include <algorithm>

// Fills the one CLnView page with a device's cached values and passes the page's edits on to its
// hooker. loadLnPage clamps the channel counts, resets the page, fills inputs and then outputs,
// and only then brings the page to the front. The send, rename and file commands take no device
// address: m_lnHooker settles which device they go to.
void MainWnd::loadLnPage(int inputCount, int outputCount, const std::string& composeAddr)
{
    CLnView* page = m_lnPage;
    // The page serves eight channels a side; a wilder header must not size its loops.
    const int ic = std::clamp(inputCount, 0, CLnView::kMaxChannels);
    // A header with 12 inputs and -1 outputs gives ic = 8 and oc = 0, and the warning below logs
    // the counts as they were reported.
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

    using B = PageBlock;
    PageFill<CLnView> fill(m_server, composeAddr, *page);
    const std::vector<int> inGroups =
        fill.side<B::Group, B::Mute, B::Inverse, B::Db, B::Delay, B::Compress, B::Peq>({true, ic, CLnView::kInBands});
    // Groups span several channels, so they are set only after side() has gone through the whole
    // side and returned its group values.
    for (const auto& [g, members] : CLnView::groupSets(inGroups, ic))
        page->setGroup(g, members, true);
    const std::vector<int> outGroups =
        fill.side<B::Group, B::Mute, B::Inverse, B::Solo, B::Db, B::Delay, B::Limit, B::Route, B::Hpf, B::Lpf, B::Peq>(
            {false, oc, CLnView::kOutBands});
    for (const auto& [g, members] : CLnView::groupSets(outGroups, oc))
        page->setGroup(g, members, false);

    fill.presetList();
    fill.deviceHeader();
    m_ui->stackedWidget->setCurrentWidget(page);
    // The same page object serves one device after another, so an alarm from the previous load
    // must not carry over.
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

// The page is not refreshed here; connectServer reloads it when the server reports
// onsigFileImportSucc.
void MainWnd::importLnFile(const QString& path)
{
    m_lnHooker.importLnFile(path);
}
