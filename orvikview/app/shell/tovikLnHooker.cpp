// Binds the CLnView page: one command per signal for the page's own device, with its status line.
#include "orvikview/app/shell/tovikLnHooker.h"

#include "common/AppConfig.h"
#include "common/RtHeader.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/PayloadConverters.h"

#include <algorithm>
#include <set>

// Connects a device page to the backend server so that each edit becomes a command for the page's
// own device, without spreading it to a group. Simple values are sent straight from the lambdas;
// renames, files, PEQ bands and routes go through the small methods below. Preset, rename and file
// actions also write a status line, and some of these pass through offlineOr so that success is
// not reported for a device that no backend serves. The context and page are stored first because
// those methods use them.
void tovikLnHooker::bind(const DevicePageContext& ctx, CLnView* page)
{
    m_ctx = ctx;
    m_page = page;
    CLnView* p = page;
    rtSvr* server = m_ctx.server;
    // A function rather than a stored string: the address is read when a signal arrives, so
    // commands follow the page if its address changes after bind.
    const auto key = [p]() { return p->composeAddr; };
    // The empty set of further devices, which keeps these edits on the page's own device.
    const std::set<std::string> none;
    connect(p, &CLnView::onsigMute, this,
            [server, key](int i, bool in, bool v) { server->setMute(RtHeader(key(), i, in, 1), v); });
    connect(p, &CLnView::onsigInverse, this,
            [server, key](int i, bool in, bool v) { server->setInv(RtHeader(key(), i, in, 1), v); });
    connect(p, &CLnView::onsigSolo, this,
            [server, key](int i, bool in, bool v) { server->setSolo(RtHeader(key(), i, in, 1), v); });
    connect(p, &CLnView::onsigDb, this, [server, key, none](int i, bool in, double v) {
        RtHeader h(key(), i, in, 1);
        server->setDb(h, float(v), none);
    });
    connect(p, &CLnView::onsigDelay, this, [server, key, none](int i, bool in, vwData::delay d) {
        RtHeader h(key(), i, in, 1);
        // Negative values become 0 before the cast; -1 would otherwise turn into 4294967295
        // samples.
        server->setDelay(h, uint32_t(std::max<int32_t>(d.samples, 0)), none);
    });
    connect(p, &CLnView::onsigCompress, this, [server, key, none](int i, bool in, vwData::drc d) {
        RtHeader h(key(), i, in, 1);
        server->setComp(h, drcToMsg(d), none);
    });
    connect(p, &CLnView::onsigLimit, this, [server, key, none](int i, bool in, vwData::drc d) {
        RtHeader h(key(), i, in, 1);
        server->setLimit(h, drcToMsg(d), none);
    });
    connect(p, &CLnView::onsigHpf, this, [server, key, none](int i, bool in, vwData::hlpf_pair f) {
        RtHeader h(key(), i, in, 1);
        server->setHpf(h, hlpfToMsg(f), none);
    });
    connect(p, &CLnView::onsigLpf, this, [server, key, none](int i, bool in, vwData::hlpf_pair f) {
        RtHeader h(key(), i, in, 1);
        server->setLpf(h, hlpfToMsg(f), none);
    });
    connect(p, &CLnView::onsigGroup, this,
            [server, key](int i, bool in, int, int g) { server->setGroupLink(RtHeader(key(), i, in, 1), g); });
    connect(p, &CLnView::onsigPeq, this,
            [this](int i, bool in, int band, vwData::peq eq) { sendLnPeq(i, in, band, eq); });
    connect(p, &CLnView::onsigRouteChanged, this,
            [this](int32_t out, std::vector<float> row) { sendLnRoute(out, row); });
    connect(p, &CLnView::onsigReturn, this, [this]() { m_ctx.home(); });

    connect(p, &CLnView::onsigPresetCall, this, [this, key](int no) {
        m_ctx.server->invokePreset(key(), no);
        m_ctx.status(QStringLiteral("Switching presets (%1)").arg(no));
    });
    connect(p, &CLnView::onsigPresetSave, this, [this, key](int no) {
        m_ctx.server->savePreset(key(), no);
        // The save command is issued either way; only the wording of the line depends on whether
        // the device is served.
        m_ctx.status(offlineOr(QStringLiteral("Saved successfully...")));
    });
    connect(p, &CLnView::onsigPresetRemove, this, [this, key](int no) {
        m_ctx.server->removePreset(key(), no);
        m_ctx.status(offlineOr(QStringLiteral("Successfully deleted preset (%1)").arg(no)));
    });
    connect(p, &CLnView::onsigPresetSaveas, this, [this, key](int src, int dest) {
        m_ctx.server->saveAsPreset(key(), src, dest);
        m_ctx.status(QStringLiteral("Save as (%1) preset").arg(dest));
    });
    connect(p, &CLnView::onsigPresetRename, this, [this](int no, QString name) { renameLnPreset(no, name); });
    connect(p, &CLnView::onsigDeviceRename, this, [this](QString name) { renameLnDevice(name); });
    connect(p, &CLnView::onsigSaveToPc, this, [this](QString path) { exportLnFile(path); });
    connect(p, &CLnView::onsigLoadFromPc, this, [this](QString path) { importLnFile(path); });
}

QString tovikLnHooker::configText(int id) const
{
    // The length is passed along because a string_view need not end in a zero byte.
    const std::string_view t = m_ctx.config->text(id);
    return QString::fromUtf8(t.data(), static_cast<int>(t.size()));
}

// Returns text if the server serves the page's device, and otherwise a configured message that
// names the device.
QString tovikLnHooker::offlineOr(const QString& text) const
{
    const std::string& key = m_page->composeAddr;
    if (m_ctx.server->isServed(key))
        return text;
    // No backend link serves the device: a success line would report what never left.
    const kyv::devheader_ptr h = m_ctx.server->deviceHeader(key);
    // The device's name fills the place marker; with no header known for the address, the address
    // itself is shown instead.
    return configText(12).arg(h != nullptr ? qstringFromStd(h->name) : qstringFromStd(key));
}

void tovikLnHooker::sendLnPeq(int chaidx, bool isin, int band, const vwData::peq& eq)
{
    // The band is narrowed to one byte, so it must lie in 0 to 255; 256 would arrive as band 0.
    // The empty braces are the empty set of further devices.
    m_ctx.server->setPeq(RtHeader(m_page->composeAddr, chaidx, isin, 1), peqToMsg(eq, uint8_t(band)), {});
}

void tovikLnHooker::sendLnRoute(int output, const std::vector<float>& row)
{
    // A route row belongs to an output, hence the fixed false for the input side.
    m_ctx.server->setRoute(RtHeader(m_page->composeAddr, output, false, 1), row);
}

void tovikLnHooker::renameLnPreset(int no, const QString& name)
{
    m_ctx.server->renamePreset(m_page->composeAddr, no, nameBytes(name));
    m_ctx.status(QStringLiteral("Preset rename to: (%1)").arg(name));
}

// Renames the device at the server and then in the project page. Both find it by address, so the
// new name does not affect the lookup.
void tovikLnHooker::renameLnDevice(const QString& name)
{
    const std::string& key = m_page->composeAddr;
    m_ctx.server->renameDevice(key, nameBytes(name));
    m_ctx.project().dev_rename(qstringFromStd(key), name);
    m_ctx.status(QStringLiteral("Device renamed to: (%1)").arg(name));
}

void tovikLnHooker::exportLnFile(const QString& path)
{
    m_ctx.server->saveToFile(m_page->composeAddr, nameBytes(path));
    // Goes through offlineOr, as the line claims success; the import below only says that it is
    // under way and shows its text in any case.
    m_ctx.status(offlineOr(QStringLiteral("Successfully exported file to: (%1)").arg(path)));
}

void tovikLnHooker::importLnFile(const QString& path)
{
    m_ctx.server->importFile(m_page->composeAddr, nameBytes(path));
    m_ctx.status(QStringLiteral("Importing file: (%1)").arg(path));
}
