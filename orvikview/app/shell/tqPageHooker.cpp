// What the two TQ page hookers share: the frame's actions and the edits both pages have.
#include "orvikview/app/shell/tqPageHooker.h"

#include "common/AppConfig.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/kyv/DeviceKey.h"
#include "orvikview/app/kit/GuiLog.h"
#include "orvikview/app/kit/ProjectSeam.h"
#include "orvikview/app/kit/TextBytes.h"
#include "orvikview/app/link/rtSvr.h"
#include "orvikview/pages/PayloadConverters.h"
#include "orvikview/pages/tqPageFrame.h"

namespace {

// Turns what the user does on a TQ page into calls on the backend server. A signal reaches its
// handler through a lambda, the handler asks hasDevice whether the page has a device key, picks
// the target devices, converts the value and sends it. Channel edits and file imports go to the
// group friends and a preset save to the array friends, while the other commands stay with the
// page's own device. File, name and preset actions end in showStatus; channel edits show no status
// line. m_ctx is shared by the handlers and has to be filled before the first signal arrives.
QString keyText(const std::string& key)
{
    return qstringFromStd(key);
}

} // namespace

// The lambdas hold the page pointer and read its device key only when a signal arrives, so one
// binding keeps working if the page's key changes. Passing this as the context object drops the
// connections when the hooker is destroyed. A second call for the same page would connect
// everything again, and each click would then send its command twice.
void tqPageHooker::bindFrame(tqPageFrame* page)
{
    // Going home concerns no device, so this one skips the hasDevice check.
    connect(page, &tqPageFrame::onsigReturn, this, [this]() { m_ctx.home(); });
    connect(page, &tqPageFrame::onsigSaveToPc, this, [this, page](QString p) { onSaveToPc(*page, p); });
    connect(page, &tqPageFrame::onsigLoadFromPc, this, [this, page](QString p) { onLoadFromPc(*page, p); });
    connect(page, &tqPageFrame::onsigDeviceRename, this, [this, page](QString n) { onDeviceRename(*page, n); });
    connect(page, &tqPageFrame::onsigPresetSave, this, [this, page](int no) { onPresetSave(*page, no); });
    connect(page, &tqPageFrame::onsigPresetRemove, this, [this, page](int no) { onPresetRemove(*page, no); });
    connect(page, &tqPageFrame::onsigPresetCall, this, [this, page](int no) { onPresetCall(*page, no); });
    connect(page, &tqPageFrame::onsigPresetSaveas, this,
            [this, page](int src, int dest) { onPresetSaveas(*page, src, dest); });
    connect(page, &tqPageFrame::onsigPresetRename, this,
            [this, page](int no, QString name) { onPresetRename(*page, no, name); });
}

bool tqPageHooker::hasDevice(const tqPageFrame& page, const char* what) const
{
    if (!page.composeAddr.empty())
        return true;
    GUI_LOG_WARN(QStringLiteral("%1 from a page with no device: nothing sent").arg(QLatin1String(what)));
    return false;
}

namespace {

// The set is taken by value, so erasing from it leaves the caller's set alone. With key A and
// friends {A, B, C}, where the server has no header for B, the result is {A, C}; with no friends
// at all it is {A}.
std::set<std::string> knownOnly(const rtSvr& server, const std::string& key, std::set<std::string> friends)
{
    // The loop head has no increment because erase already returns the next element; advancing
    // again would skip one.
    for (auto it = friends.begin(); it != friends.end();) {
        if (*it != key && server.deviceHeader(*it) == nullptr) {
            GUI_LOG_INFO(
                QStringLiteral("friend %1 of %2 is no known device: left out").arg(keyText(*it), keyText(key)));
            it = friends.erase(it);
        } else {
            ++it;
        }
    }
    // Ensures the page's own device is in the result even when the project lists no friends for
    // it; the set ignores the insert if the key is there already.
    friends.insert(key);
    return friends;
}

} // namespace

std::set<std::string> tqPageHooker::groupFriends(const std::string& key) const
{
    // The friends are read from the project at each edit, so a regrouping takes effect with the
    // next signal.
    return knownOnly(*m_ctx.server, key, m_ctx.project().groupFriendsOf(key));
}

std::set<std::string> tqPageHooker::arrayFriends(const std::string& key) const
{
    return knownOnly(*m_ctx.server, key, m_ctx.project().arrayFriendsOf(key));
}

void tqPageHooker::showStatus(const tqPageFrame& page, int id, const QStringList& args)
{
    const AppConfig& config = *m_ctx.config;
    QString text;
    // The link is tested first, so an unserved device gets the offline text whatever id the caller
    // passed, and its args are dropped.
    if (!m_ctx.server->isServed(page.composeAddr)) {
        const std::string_view offline = config.text(12);
        const kyv::devheader_ptr h = m_ctx.server->deviceHeader(page.composeAddr);
        // A device without a header has no name to show, so its key stands in.
        text = QString::fromUtf8(offline.data(), int(offline.size()))
                   .arg(h != nullptr ? qstringFromStd(h->name) : keyText(page.composeAddr));
    } else {
        const std::string_view t = config.text(id);
        // A string_view need not end in a null byte, so the length is passed along with the
        // pointer.
        text = QString::fromUtf8(t.data(), int(t.size()));
        // Each arg() call fills the lowest-numbered placeholder left, so the order of args must
        // follow the text: the first entry goes to %1, the second to %2.
        for (const QString& a : args)
            text = text.arg(a);
    }
    m_ctx.status(text);
}

void tqPageHooker::onSaveToPc(const tqPageFrame& page, const QString& path)
{
    if (!hasDevice(page, "save to PC"))
        return;
    m_ctx.server->saveToFile(page.composeAddr, nameBytes(path));
    showStatus(page, 0, {path});
}

void tqPageHooker::onLoadFromPc(const tqPageFrame& page, const QString& path)
{
    if (!hasDevice(page, "load from PC"))
        return;
    const std::string& own = page.composeAddr;
    const std::string bytes = nameBytes(path);
    // The model is derived from the device key itself, so the comparison below needs no header
    // from the server.
    const std::string model = kyv::DeviceKey::modelOf(own);
    for (const std::string& key : groupFriends(own)) {
        // The page's own device is left out here and gets its import after the loop, so it is sent
        // once and last.
        if (key == own)
            continue;
        // The file is the image of one model; a unit of another would refuse it.
        if (kyv::DeviceKey::modelOf(key) != model) {
            GUI_LOG_INFO(QStringLiteral("import of %1 skips %2: another model").arg(keyText(own), keyText(key)));
            continue;
        }
        m_ctx.server->importFile(key, bytes);
    }
    m_ctx.server->importFile(own, bytes);
    showStatus(page, 1, {path});
}

void tqPageHooker::onDeviceRename(const tqPageFrame& page, const QString& name)
{
    if (!hasDevice(page, "device rename"))
        return;
    // The name is kept in two places, on the server side as bytes and in the project under the
    // key's text, so a rename has to update both.
    m_ctx.server->renameDevice(page.composeAddr, nameBytes(name));
    m_ctx.project().dev_rename(keyText(page.composeAddr), name);
    showStatus(page, 2, {name});
}

void tqPageHooker::onPresetSave(const tqPageFrame& page, int no)
{
    if (!hasDevice(page, "preset save"))
        return;
    // A preset save reaches every known array friend under the same number, then the project
    // stores the array of this device. Remove, recall, save-as and rename below touch one device
    // only.
    for (const std::string& key : arrayFriends(page.composeAddr))
        m_ctx.server->savePreset(key, no);
    m_ctx.project().saveArrayOf(page.composeAddr);
    showStatus(page, 3, {QString::number(no)});
}

void tqPageHooker::onPresetRemove(const tqPageFrame& page, int no)
{
    if (!hasDevice(page, "preset remove"))
        return;
    m_ctx.server->removePreset(page.composeAddr, no);
    showStatus(page, 5, {QString::number(no)});
}

void tqPageHooker::onPresetCall(const tqPageFrame& page, int no)
{
    if (!hasDevice(page, "preset recall"))
        return;
    m_ctx.server->invokePreset(page.composeAddr, no);
    showStatus(page, 6, {QString::number(no)});
}

void tqPageHooker::onPresetSaveas(const tqPageFrame& page, int src, int dest)
{
    if (!hasDevice(page, "preset save-as"))
        return;
    m_ctx.server->saveAsPreset(page.composeAddr, src, dest);
    // Source comes before destination in the sender call and in the status arguments alike:
    // copying preset 3 to 7 passes 3, then 7.
    showStatus(page, 4, {QString::number(src), QString::number(dest)});
}

void tqPageHooker::onPresetRename(const tqPageFrame& page, int no, const QString& name)
{
    if (!hasDevice(page, "preset rename"))
        return;
    m_ctx.server->renamePreset(page.composeAddr, no, nameBytes(name));
    showStatus(page, 7, {QString::number(no), name});
}

void tqPageHooker::onMute(const tqPageFrame& page, int idx, bool isin, bool v)
{
    if (!hasDevice(page, "mute"))
        return;
    // setMute takes one device per header, so a header is built for each friend. The page's own
    // key is in the set and needs no call of its own.
    for (const std::string& key : groupFriends(page.composeAddr)) {
        m_ctx.server->setMute(RtHeader(key, idx, isin, 1), v);
        // The canvas icon shows the unit's input 0 only.
        if (isin && idx == 0)
            m_ctx.project().setUnitMute(key, v);
    }
}

void tqPageHooker::onInverse(const tqPageFrame& page, int idx, bool isin, bool v)
{
    if (!hasDevice(page, "invert"))
        return;
    // Polarity is sent device by device like mute, but nothing is written to the project.
    for (const std::string& key : groupFriends(page.composeAddr))
        m_ctx.server->setInv(RtHeader(key, idx, isin, 1), v);
}

void tqPageHooker::onDb(const tqPageFrame& page, int idx, bool isin, double v)
{
    if (!hasDevice(page, "gain"))
        return;
    // From here on the gain, delay, dynamics and filter edits make one call: the header names the
    // page's own device, and the friend set, which contains that device too, goes along as an
    // argument.
    RtHeader header(page.composeAddr, idx, isin, 1);
    m_ctx.server->setDb(header, float(v), groupFriends(page.composeAddr));
}

void tqPageHooker::onDelay(const tqPageFrame& page, int idx, bool isin, const vwData::delay& delay)
{
    if (!hasDevice(page, "delay"))
        return;
    RtHeader header(page.composeAddr, idx, isin, 1);
    m_ctx.server->setDelay(header, uint32_t(delay.samples), groupFriends(page.composeAddr));
}

void tqPageHooker::onCompress(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc)
{
    if (!hasDevice(page, "compressor"))
        return;
    RtHeader header(page.composeAddr, idx, isin, 1);
    // The compressor and the limiter share the drc type and its converter; only the sender tells
    // them apart.
    m_ctx.server->setComp(header, drcToMsg(drc), groupFriends(page.composeAddr));
}

void tqPageHooker::onLimit(const tqPageFrame& page, int idx, bool isin, const vwData::drc& drc)
{
    if (!hasDevice(page, "limiter"))
        return;
    RtHeader header(page.composeAddr, idx, isin, 1);
    m_ctx.server->setLimit(header, drcToMsg(drc), groupFriends(page.composeAddr));
}

void tqPageHooker::onHpf(const tqPageFrame& page, int idx, bool isin, const vwData::hlpf_pair& v)
{
    if (!hasDevice(page, "high-pass"))
        return;
    RtHeader header(page.composeAddr, idx, isin, 1);
    m_ctx.server->setHpf(header, hlpfToMsg(v), groupFriends(page.composeAddr));
}

void tqPageHooker::onLpf(const tqPageFrame& page, int idx, bool isin, const vwData::hlpf_pair& v)
{
    if (!hasDevice(page, "low-pass"))
        return;
    RtHeader header(page.composeAddr, idx, isin, 1);
    m_ctx.server->setLpf(header, hlpfToMsg(v), groupFriends(page.composeAddr));
}

void tqPageHooker::onPeq(const tqPageFrame& page, int idx, bool isin, int eqid, const vwData::peq& eq)
{
    if (!hasDevice(page, "PEQ"))
        return;
    // The band is narrowed to uint8_t below, where 256 would wrap to 0 and change the wrong band,
    // so anything outside 0..255 is dropped with a log line.
    if (eqid < 0 || eqid > 255) {
        GUI_LOG_WARN(
            QStringLiteral("PEQ band %1 of %2 is no band: nothing sent").arg(eqid).arg(keyText(page.composeAddr)));
        return;
    }
    m_ctx.server->setPeq(RtHeader(page.composeAddr, idx, isin, 1), peqToMsg(eq, uint8_t(eqid)),
                           groupFriends(page.composeAddr));
}

void tqPageHooker::onBypass(const tqPageFrame& page, int idx, bool isin, uint8_t blockCode, bool bypass)
{
    if (!hasDevice(page, "bypass"))
        return;
    // The block code is passed on unchanged and unchecked; bypass again goes out once per friend.
    for (const std::string& key : groupFriends(page.composeAddr))
        m_ctx.server->setBypass(RtHeader(key, idx, isin, 1), blockCode, bypass);
}
