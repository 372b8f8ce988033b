// The handling of every code a backend reports.
#include "orvikview/app/link/LinkReports.h"

#include "common/rtmsg.h"

#include <iterator>
#include <string>

namespace {

// Turns one decoded message of a link into cache updates, device routes and events. handle and
// handleMeters both start in arrival, which finds the link and admits the header's address; handle
// then picks a handler from the slot table or falls back to onParameter. Handlers parse first,
// then ask m_bounds where a limit applies, and only then store and raise the event. An exception
// from a parser therefore leaves the caches untouched; LinkQueue catches it, logs it and drops
// that one message. Device records are shared by pointer, so a handler that changes stat or pid
// changes what every holder sees.
constexpr uint8_t code(RtFid f)
{
    return fidByte(f);
}

} // namespace

// The codes the GUI handles itself; every other known code is a parameter report to cache.
const LinkReports::Slot LinkReports::g_slots[] = {
    {RtFid::SupportUartKey, &LinkReports::onUartKeys},
    {RtFid::SupportNetKey, &LinkReports::onNetKeys},
    {RtFid::BindCfgs, &LinkReports::onBindCfgs},
    {RtFid::Online, &LinkReports::onOnline},
    {RtFid::PhyHeader, &LinkReports::onPhyHeader},
    {RtFid::VirHeader, &LinkReports::onVirHeader},
    {RtFid::AES67Dev, &LinkReports::onAES67Dev},
    {RtFid::AES67Route, &LinkReports::onAES67Route},
    {RtFid::PresetInvokeSucc, &LinkReports::onInvokeSucc},
    {RtFid::PresetInvokeTimeout, &LinkReports::onInvokeTimeout},
    {RtFid::PresetInvokeErr, &LinkReports::onInvokeErr},
    {RtFid::HeartBeatTimeout, &LinkReports::onHeartBeatTimeout},
    {RtFid::DeviceCheckTypeFailed, &LinkReports::onCheckTypeFailed},
    {RtFid::FileImportSucc, &LinkReports::onFileImportSucc},
    {RtFid::Voltage, &LinkReports::onVoltage},
    {RtFid::PresetList, &LinkReports::onPresetList},
    {RtFid::Peq, &LinkReports::onPeq},
    {RtFid::Bypass, &LinkReports::onBypass},
};

// ---------------------------------------------------------------- arrival

LinkReports::Link* LinkReports::arrival(LinkId id, const RtHeader& header)
{
    // An id that m_routes does not hold yields null, and both callers then drop the message
    // without a log line.
    Link* found = m_routes.find(id);
    if (found == nullptr)
        return nullptr;
    Link& link = *found;
    // brael announces nothing: its first report tells what it is.
    if (!link.spoke) {
        // Set before the address check below, so the first message settles the question even if it
        // is refused. A link that opens with Voltage and sends AES67Dev second keeps streamFirst
        // as it was.
        link.spoke = true;
        if (header.fid == code(RtFid::AES67Dev) && !link.announced) {
            link.streamFirst = true;
            m_log.log(FileLogger::Info, "client={} reports streams: the stream backend", __LINE__, link.peerPort);
        }
    }
    // Covers the header's address only. Handlers that take an address from the message body must
    // admit that one themselves, as onPhyHeader and onVirHeader do.
    if (!m_bounds.admitAddress(link, header.composeAddr))
        return nullptr;
    return &link;
}

// The entries arrive already decoded, so the slot table is skipped; onVoltage brings the JSON form
// of a meter message to the same m_meters.take.
void LinkReports::handleMeters(LinkId id, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries)
{
    if (Link* link = arrival(id, header))
        m_meters.take(*link, header, entries);
}

void LinkReports::handle(LinkId id, const RtHeader& header, const json& msg)
{
    Link* found = arrival(id, header);
    if (found == nullptr)
        return;
    Link& link = *found;
    const uint8_t fid = header.fid;
    // The first matching slot wins and ends the search, so a code in the table never reaches
    // onParameter or the parameter cache.
    for (const Slot& slot : g_slots) {
        if (fidByte(slot.code) == fid) {
            (this->*slot.handler)(id, link, header, msg);
            return;
        }
    }
    // Without this check an unknown code would go on to onParameter and could be cached under its
    // number.
    if (!isKnownFid(fid)) {
        m_log.log(FileLogger::Warn, "client={} unknown code={} from {} dropped", __LINE__, link.peerPort, int(fid),
                  header.composeAddr);
        return;
    }
    onParameter(id, link, header, msg);
}

// The index is checked against the channel count of its own side, with dir 0 counted as input. A
// device without a header gets the general maximum from channelsOf. The channel comes first: when
// it is refused, admitDevice is not called at all.
bool LinkReports::admitChannelOf(Link& link, const RtHeader& header)
{
    return m_bounds.admitChannel(link, header, m_caches.channelsOf(header.composeAddr, header.dir == 0)) &&
           m_bounds.admitDevice(link, header.composeAddr);
}

// ---------------------------------------------------------------- announcements

void LinkReports::onUartKeys(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    for (const std::string& key : m_bounds.admitKeys(link, rtmsg::parseKeys(msg), false)) {
        // The route is recorded before the event, so whoever reacts to the key already finds it
        // tied to this link.
        m_routes.announce(key, false, id);
        m_events.supportUartKey(key);
    }
}

void LinkReports::onNetKeys(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    for (const std::string& key : m_bounds.admitKeys(link, rtmsg::parseKeys(msg), true)) {
        m_routes.announce(key, true, id);
        m_events.supportNetKey(key);
    }
}

void LinkReports::onBindCfgs(LinkId, Link& link, const RtHeader&, const json& msg)
{
    const std::vector<std::string> types = rtmsg::parseBindCfgs(msg);
    // Missing entries become empty strings and entries past the second are ignored: a list holding
    // just A gives A and an empty ty2.
    const std::string ty1 = types.size() > 0 ? types[0] : std::string();
    const std::string ty2 = types.size() > 1 ? types[1] : std::string();
    m_log.log(FileLogger::Info, "client={}.  bindCfgs={}/{}", __LINE__, link.peerPort, ty1, ty2);
    link.announced = true;
    m_events.cfgs(ty1, ty2);
}

// ---------------------------------------------------------------- devices and streams

void LinkReports::onOnline(LinkId, Link&, const RtHeader& header, const json& msg)
{
    const rtmsg::OnlineState state = rtmsg::parseOnline(msg);
    // A state for a device without a header is ignored; the next header report brings its own
    // stat.
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(header.composeAddr))
        h->stat = state.st;
}

void LinkReports::onPhyHeader(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    const kyv::devheader_ptr rec = rtmsg::parsePhyHeader(msg);
    // This address comes from the message body, so it has not passed the check in arrival, which
    // saw the header's address.
    const std::string a = rec->composeAddr();
    if (!m_bounds.admitAddress(link, a) || !m_bounds.admitDevice(link, a))
        return;
    const kyv::devheader_ptr known = m_caches.deviceHeader(a);
    if (!known) {
        m_caches.storeHeader(a, rec);
        // Stored and routed before the event, so a listener can look the device up and write to it
        // at once.
        m_routes.serve(a, id);
        m_log.log(FileLogger::Info, "New phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
        m_events.phyHeader(rec);
        return;
    }
    // The record the pages hold stays; the link that reports the device serves it from now on
    // (a restarted backend reports its units again on a new link).
    const std::optional<LinkId> served = m_routes.deviceLink(a);
    // Example: link 3 serves the device and link 5 reports it. The route moves to 5 and the known
    // record takes over the new stat, without a second phyHeader event. A repeat from link 5 then
    // changes nothing and is only logged.
    if (!served || *served != id) {
        m_routes.serve(a, id);
        known->stat = rec->stat;
        m_log.log(FileLogger::Info, "phyDev={}. {} now served by client={}", __LINE__, known->name, a, link.peerPort);
    }
    m_log.log(FileLogger::Info, "Old phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
}

void LinkReports::onVirHeader(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    const kyv::devheader_ptr rec = rtmsg::parseVirHeader(msg);
    const std::string a = rec->composeAddr();
    if (!m_bounds.admitAddress(link, a) || !m_bounds.admitDevice(link, a))
        return;
    // Unlike a physical header, each admitted report replaces the cached record and raises the
    // event again.
    m_caches.storeHeader(a, rec);
    m_routes.serve(a, id);
    m_log.log(FileLogger::Info, "New virDev={}. {}", __LINE__, rec->name, a);
    m_events.virHeader(rec);
}

void LinkReports::onAES67Dev(LinkId, Link& link, const RtHeader&, const json& msg)
{
    const kyv::aes67ptr stream = rtmsg::parseAES67Dev(msg);
    const std::string& key = stream->devaddr;
    auto mine = link.streamAt.find(key);
    if (mine != link.streamAt.end()) {
        // streams runs from the longest unreported to the latest. splice moves the node to the end
        // without invalidating its iterator, so the entry in streamAt stays valid.
        link.streams.splice(link.streams.end(), link.streams, mine->second);
    } else {
        // A long-running discovery sees streams come and go: the one this link reported the
        // longest ago gives way, so new streams are never refused for good.
        if (link.devices.size() + link.streams.size() >= LinkBounds::kMaxDevicesPerLink) {
            // Devices and streams share one limit, but only streams give way. With the limit at N,
            // N-1 devices and one stream let a new stream replace the old one; N devices and no
            // stream leave nothing to evict, so the new one is refused.
            if (link.streams.empty()) {
                m_bounds.refuse(link.refusedDevices,
                                "stream " + key + " refused: the link reported " +
                                    std::to_string(LinkBounds::kMaxDevicesPerLink) + " devices already",
                                link.peerPort);
                return;
            }
            // A copy, because pop_front destroys the string while the key is still needed for the
            // cache and the log.
            const std::string oldest = link.streams.front();
            link.streamAt.erase(oldest);
            link.streams.pop_front();
            m_caches.forgetStream(oldest);
            m_bounds.refuse(link.evictedStreams, "stream " + oldest + " forgotten for the newer " + key, link.peerPort);
        }
        link.streams.push_back(key);
        // Points at the node just appended; streams and streamAt must always change together, or a
        // later splice would use a dead iterator.
        link.streamAt[key] = std::prev(link.streams.end());
    }
    m_caches.storeStream(stream);
    // Raised for repeated reports too, with the stream as just reported rather than the cached
    // record.
    m_events.aes67Dev(stream);
}

void LinkReports::onAES67Route(LinkId, Link&, const RtHeader&, const json& msg)
{
    m_events.aes67Route(rtmsg::parseAES67Route(msg));
}

// ---------------------------------------------------------------- device state

void LinkReports::onInvokeSucc(LinkId, Link&, const RtHeader& header, const json&)
{
    const std::string& addr = header.composeAddr;
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(addr))
        h->stat = 2;
    m_log.log(FileLogger::Info, "{} Invoke Succ.", __LINE__, m_caches.nameOf(addr));
    m_events.presetInvokeSucc(addr);
}

void LinkReports::onInvokeTimeout(LinkId, Link&, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const rtmsg::PresetChange change = rtmsg::parseInvokeTimeout(msg);
    // The preset falls back to the old one in the record before the event goes out, so listeners
    // that read the record see the restored pid. An unknown device still gets the log line and the
    // event.
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(addr)) {
        h->stat = 0;
        h->pid = static_cast<uint8_t>(change.oldPreset);
    }
    m_log.log(FileLogger::Error, "{} Invoke Timeout Callback={}.", __LINE__, m_caches.nameOf(addr), change.oldPreset);
    m_events.presetInvokeTimeout(addr, change.oldPreset, change.newPreset);
}

void LinkReports::onInvokeErr(LinkId, Link&, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const rtmsg::PresetInvokeError err = rtmsg::parseInvokeErr(msg);
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(addr)) {
        h->stat = 0;
        h->pid = static_cast<uint8_t>(err.oldPreset);
    }
    m_log.log(FileLogger::Error, "{} Invoke Error Callback={}.", __LINE__, m_caches.nameOf(addr), err.oldPreset);
    m_events.presetInvokeErr(addr, err.oldPreset, err.newPreset, err.msg);
}

void LinkReports::onHeartBeatTimeout(LinkId, Link&, const RtHeader& header, const json&)
{
    const std::string& addr = header.composeAddr;
    const kyv::devheader_ptr h = m_caches.deviceHeader(addr);
    if (h)
        h->stat = 0;
    // The address stands in for the name when the device has no header.
    m_events.heartBeatTimeout(h ? h->name : addr, addr);
}

void LinkReports::onCheckTypeFailed(LinkId, Link&, const RtHeader&, const json& msg)
{
    m_events.deviceCheckTypeFailed(rtmsg::parseName(msg));
}

void LinkReports::onFileImportSucc(LinkId, Link&, const RtHeader& header, const json&)
{
    m_log.log(FileLogger::Info, "{} file import succ...", __LINE__, m_caches.nameOf(header.composeAddr));
    m_events.fileImportSucc(header.composeAddr);
}

void LinkReports::onVoltage(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    // LinkQueue passes Voltage on as soon as it is read, ahead of messages still queued, so this
    // must not rely on earlier reports having been handled.
    m_meters.take(link, header, rtmsg::parseVoltage(msg));
}

// ---------------------------------------------------------------- presets and parameters

void LinkReports::onPresetList(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    // Parsed only to count the entries; the cache keeps the whole message, which is stored only
    // after this check.
    LinkBounds::checkCount("preset list", rtmsg::parsePresetList(msg).size(), LinkBounds::kMaxPresets);
    if (!m_bounds.admitDevice(link, header.composeAddr))
        return;
    m_caches.storePresetList(header.composeAddr, msg);
    m_log.log(FileLogger::Info, "{} Read PresetList OK...", __LINE__, m_caches.nameOf(header.composeAddr));
}

void LinkReports::onPeq(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    const rtmsg::PeqParam peq = rtmsg::parsePeq(msg);
    if (!admitChannelOf(link, header))
        return;
    // The band number ends the key, so band 4 of input channel 2 has its own entry and a newer
    // report of that band replaces it.
    m_caches.storePeq(header, peq.eqid, msg);
}

void LinkReports::onBypass(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    const rtmsg::BypassState bypass = rtmsg::parseBypass(msg);
    if (!admitChannelOf(link, header))
        return;
    // Only the flag is kept, as 1 or 0, under the block code; the message itself is not cached.
    m_caches.storeBypass(header, bypass.block, bypass.on);
}

void LinkReports::onParameter(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    const uint8_t fid = header.fid;
    // The content is checked before the channel and before storing. The cast is sound because
    // handle lets only codes that pass isKnownFid get here.
    LinkBounds::checkParameter(static_cast<RtFid>(fid), msg);
    if (!admitChannelOf(link, header))
        return;
    m_caches.storeParam(header, fid, msg);
}
