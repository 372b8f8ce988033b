// What the backend server knows and does apart from sockets and Qt.
#include "orvikview/app/link/rtSvrCore.h"

#include "common/ParamPayload.h"
#include "common/rtmsg.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

using json = nlohmann::json;

// The byte form of a code, as header.fid holds it and as keyOf takes it for the cache keys.
constexpr uint8_t code(RtFid f)
{
    return fidByte(f);
}

// What a record of the system can hold; a longer array in a report is refused whole.
constexpr std::size_t kMaxMeterEntries = 2 * rtSvrCore::kMaxChannels;
constexpr std::size_t kMaxPresets = 255;  // preset numbers are one byte
constexpr std::size_t kMaxFirTaps = 1024; // the FIR record's maximum taps

// Throws instead of returning false, so one call is enough to abandon a message. The callers run
// it before they store anything, which leaves the previously cached value in place. A count equal
// to the limit still passes. Neither handle nor handleMeters catches the exception, so whoever
// calls them has to.
void checkBound(const char* what, std::size_t count, std::size_t limit)
{
    if (count > limit)
        throw std::runtime_error(std::string(what) + " of " + std::to_string(count) + " entries, more than " +
                                 std::to_string(limit));
}

// Reads the payload of a cached parameter code, so a malformed or oversized report is refused
// on arrival instead of replacing a good value.
void checkPayload(RtFid c, const json& msg)
{
    // One parse serves all plain parameter codes; the result is a variant. Only the two
    // variable-length alternatives, the route row and the FIR coefficients, need a length check;
    // the others are done once they parse.
    const rtmsg::ParamValue value = rtmsg::readParamPayload(c, msg);
    if (const auto* row = std::get_if<std::vector<float>>(&value))
        checkBound("route row", row->size(), rtSvrCore::kMaxChannels);
    if (const auto* fir = std::get_if<rtmsg::FirParam>(&value))
        checkBound("FIR coefficients", fir->coefs.size(), kMaxFirTaps);
}

// With exceptions switched off, nlohmann's parser returns a discarded value for bad text instead
// of throwing. A sender that caches its own message therefore still reaches its write, and a
// getter that can't read the entry later returns its default.
json parseBuilt(const std::string& text)
{
    return json::parse(text, nullptr, false);
}

} // namespace

// The codes the GUI handles itself; every other known code is a parameter report to cache.
const rtSvrCore::Slot rtSvrCore::g_slots[] = {
    {RtFid::SupportUartKey, &rtSvrCore::onUartKeys},
    {RtFid::SupportNetKey, &rtSvrCore::onNetKeys},
    {RtFid::BindCfgs, &rtSvrCore::onBindCfgs},
    {RtFid::Online, &rtSvrCore::onOnline},
    {RtFid::PhyHeader, &rtSvrCore::onPhyHeader},
    {RtFid::VirHeader, &rtSvrCore::onVirHeader},
    {RtFid::AES67Dev, &rtSvrCore::onAES67Dev},
    {RtFid::AES67Route, &rtSvrCore::onAES67Route},
    {RtFid::PresetInvokeSucc, &rtSvrCore::onInvokeSucc},
    {RtFid::PresetInvokeTimeout, &rtSvrCore::onInvokeTimeout},
    {RtFid::PresetInvokeErr, &rtSvrCore::onInvokeErr},
    {RtFid::HeartBeatTimeout, &rtSvrCore::onHeartBeatTimeout},
    {RtFid::DeviceCheckTypeFailed, &rtSvrCore::onCheckTypeFailed},
    {RtFid::FileImportSucc, &rtSvrCore::onFileImportSucc},
    {RtFid::Voltage, &rtSvrCore::onVoltage},
    {RtFid::PresetList, &rtSvrCore::onPresetList},
    {RtFid::Peq, &rtSvrCore::onPeq},
    {RtFid::Bypass, &rtSvrCore::onBypass},
};

// ---------------------------------------------------------------- construction

rtSvrCore::rtSvrCore(FileLogger& log, Events& events) : m_log(log), m_events(events) {}

rtSvrCore::~rtSvrCore() = default;

// Used for log lines only. A device without a header is shown by its address plus a remark, so the
// line still tells which device was meant.
std::string rtSvrCore::nameOf(const std::string& composeAddr) const
{
    const kyv::devheader_ptr header = deviceHeader(composeAddr);
    return header ? header->name : composeAddr + " (unknown device)";
}

// ---------------------------------------------------------------- links

void rtSvrCore::addLink(LinkId id, uint16_t peerPort, bool launched)
{
    // Creates the entry. Until it exists, arrival returns null for this id and every message of
    // the link is dropped, so addLink has to run before the first handle or handleMeters.
    Link& link = m_links[id];
    link.peerPort = peerPort;
    link.launched = launched;
    if (launched)
        m_log.log(FileLogger::Info, "client={} is a backend the GUI started", __LINE__, peerPort);
    // A backend started (or restarted) after the operator chose a card must search on it too.
    if (!m_chosenIp.empty()) {
        m_log.log(FileLogger::Info, "client={} useIp={}", __LINE__, peerPort, m_chosenIp);
        // Sent to the new link alone; the links that were already there got the address from
        // useIp.
        writeToLink(id, rtmsg::buildUseIp(RtHeader(), m_chosenIp));
    }
}

// Serves the log lines only; 0 stands for a link that is not, or no longer, in the table.
uint16_t rtSvrCore::peerPortOf(LinkId id) const
{
    auto it = m_links.find(id);
    return it == m_links.end() ? 0 : it->second.peerPort;
}

// Removes every route that leads to the link: its devices and its search keys. Device headers and
// cached parameters stay, so the getters go on answering with the last values. The result tells
// whether the link counted as a backend; an unknown id gives false, so a second call for the same
// link does nothing.
bool rtSvrCore::removeLink(LinkId id)
{
    auto it = m_links.find(id);
    if (it == m_links.end())
        return false;
    Link& link = it->second;
    // Read now, because the entry it is computed from is erased before the return.
    const bool backend = link.isBackend();
    // A device goes offline only if this link still serves it. Example: device A was reported on
    // link 1 and later on link 2, so m_devLinks maps A to 2. Losing link 1 then skips A, with no
    // event and no change of its state; losing link 2 takes it offline.
    for (const std::string& addr : link.devices) {
        auto served = m_devLinks.find(addr);
        if (served == m_devLinks.end() || served->second != id)
            continue; // reported here, served by another link since
        // Commands to the device are refused (and logged) until a live link reports it again.
        m_devLinks.erase(served);
        const kyv::devheader_ptr header = deviceHeader(addr);
        std::string name;
        if (header) {
            header->stat = 0;
            name = header->name;
        }
        // The route is erased and the record set to 0 before the event goes out, so a receiver
        // that asks isServed or reads the header sees the device as lost.
        m_events.heartBeatTimeout(name, addr);
    }
    for (auto* keys : {&m_uartKeyLinks, &m_netKeyLinks}) {
        // erase returns the following entry, which keeps the iterator valid while entries
        // disappear. A key that another link has announced since maps to that link's id and stays.
        for (auto k = keys->begin(); k != keys->end();)
            k = k->second == id ? keys->erase(k) : std::next(k);
    }
    // Must come last: link is a reference into this entry, and the loop above walks its device
    // list.
    m_links.erase(it);
    return backend;
}

// A route alone is not enough. Between the moment a socket closes and the call of removeLink,
// m_devLinks still names the dead link, so the socket's state is asked as well.
bool rtSvrCore::isServed(const std::string& composeAddr) const
{
    if (composeAddr.empty())
        return false;
    auto it = m_devLinks.find(composeAddr);
    return it != m_devLinks.end() && m_events.isOpen(it->second);
}

// The common gate of handle and handleMeters: finds the link, notes its first report and checks
// the length of the header's address. Null means the message is to be dropped. The pointer leads
// into m_links and must not be used after the link is removed.
rtSvrCore::Link* rtSvrCore::arrival(LinkId id, const RtHeader& header)
{
    auto it = m_links.find(id);
    if (it == m_links.end())
        return nullptr;
    Link& link = it->second;
    // brael announces nothing: its first report tells what it is.
    if (!link.spoke) {
        // Set before the address check below, so a first message that is refused for its address
        // still counts as the link's first report.
        link.spoke = true;
        if (header.fid == code(RtFid::AES67Dev) && !link.announced) {
            link.streamFirst = true;
            m_log.log(FileLogger::Info, "client={} reports streams: the stream backend", __LINE__, link.peerPort);
        }
    }
    // Checked here, before any handler can use the address as a map key. The handlers of device
    // headers check again, because they take the address from the record in the payload and not
    // from the message header.
    if (header.composeAddr.size() > kMaxAddressBytes) {
        logRefusal(link.refusedDevices,
                   "device address of " + std::to_string(header.composeAddr.size()) + " bytes refused",
                   link.peerPort);
        return nullptr;
    }
    return &link;
}

// The entry for meters that are already parsed: it skips the slot table and the JSON but passes
// the same gate as handle and ends in the same takeMeters as onVoltage.
void rtSvrCore::handleMeters(LinkId id, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries)
{
    if (Link* link = arrival(id, header))
        takeMeters(*link, header, entries);
}

// Routes one report: a code in g_slots goes to its handler, another known code to the parameter
// cache, an unknown one is logged and dropped. What a parser or a bound check throws passes
// through to the caller.
void rtSvrCore::handle(LinkId id, const RtHeader& header, const json& msg)
{
    Link* found = arrival(id, header);
    if (found == nullptr)
        return;
    Link& link = *found;
    const uint8_t fid = header.fid;
    for (const Slot& slot : g_slots) {
        // The table is searched before the generic cache on purpose. Peq and Bypass are parameters
        // too, but a channel has one value for each band or block, so they go to caches keyed by
        // band or block and must not reach onParameter, where the code is the key.
        if (fidByte(slot.code) == fid) {
            (this->*slot.handler)(id, link, header, msg);
            return;
        }
    }
    // Without this test each unknown code would get an entry of its own in m_paramCache, which no
    // getter reads.
    if (!isKnownFid(fid)) {
        m_log.log(FileLogger::Warn, "client={} unknown code={} from {} dropped", __LINE__, link.peerPort, int(fid),
                  header.composeAddr);
        return;
    }
    onParameter(id, link, header, msg);
}

// ---------------------------------------------------------------- bounds

void rtSvrCore::logRefusal(std::size_t& count, const std::string& text, uint16_t peerPort)
{
    // Only powers of two have no bit in common with their predecessor, so the 1st, 2nd, 4th, 8th
    // and so on refusal is logged: 8 & 7 is 0 and prints, 6 & 5 is 4 and stays silent. A thousand
    // refusals make ten lines. The count must be raised first, since 0 would also pass the test.
    ++count;
    if ((count & (count - 1)) == 0)
        m_log.log(FileLogger::Warn, "client={} {} ({} refused so far)", __LINE__, peerPort, text, count);
}

// Decides whether a link may have data kept for a device, and notes the device if so. It does not
// route the device: only the header handlers fill m_devLinks, so a device known from parameters
// alone can't be written to yet.
bool rtSvrCore::admitDevice(Link& link, const std::string& composeAddr)
{
    // Known devices pass before the limit is looked at, so a full link can go on updating what it
    // already reported.
    if (link.devices.count(composeAddr) != 0)
        return true;
    // Devices and streams share one budget. With a limit of N and 10 streams held, N - 10 devices
    // fit.
    if (link.devices.size() + link.streams.size() >= kMaxDevicesPerLink) {
        logRefusal(link.refusedDevices,
                   "device " + composeAddr + " refused: the link reported " + std::to_string(kMaxDevicesPerLink) +
                       " devices already",
                   link.peerPort);
        return false;
    }
    link.devices.insert(composeAddr);
    return true;
}

// A device without a header gets the full kMaxChannels, so parameters that arrive ahead of the
// header are not lost. Once the header is known, its own counts apply.
std::size_t rtSvrCore::channelsOf(const std::string& composeAddr, bool input) const
{
    const kyv::devheader_ptr header = deviceHeader(composeAddr);
    if (!header)
        return kMaxChannels;
    const int32_t count = input ? header->ic : header->oc;
    // The counts are signed and come from a report. A count of -3 becomes 0, so no channel is
    // admitted; cast without the clamp it would turn into a huge size and let every index pass.
    return static_cast<std::size_t>(std::clamp<int64_t>(count, 0, int64_t(kMaxChannels)));
}

// Direction 0 is an input, 1 an output, anything else is refused. For a device with 2 inputs and 6
// outputs, 1+5 passes, while 1+6 and 0+2 are refused. The test for a negative index stands before
// the cast to an unsigned type.
bool rtSvrCore::admitChannel(Link& link, const RtHeader& header, uint8_t dir, int64_t index)
{
    if (dir <= 1 && index >= 0 && static_cast<std::size_t>(index) < channelsOf(header.composeAddr, dir == 0))
        return true;
    logRefusal(link.refusedChannels,
               "channel " + std::to_string(int(dir)) + "+" + std::to_string(index) + " of " + header.composeAddr +
                   " refused: the device has no such channel",
               link.peerPort);
    return false;
}

// ---------------------------------------------------------------- handlers

std::vector<std::string> rtSvrCore::admitKeys(Link& link, const json& msg, bool net)
{
    // Filters the announced keys in place: it runs over the vector from the front, and kept marks
    // where the next accepted key goes. The returned keys keep their order.
    std::vector<std::string> keys = rtmsg::parseKeys(msg);
    // A backend announces a handful of keys; every one becomes a menu entry.
    std::set<std::string>& known = net ? link.netKeys : link.uartKeys;
    std::size_t refused = 0;
    auto kept = keys.begin();
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // Only a new key can be refused. One the link announced before is returned again even when
        // its set is full, so a repeated announcement takes the key over for this link again.
        if (known.count(*it) == 0 && known.size() >= kMaxKeysPerLink) {
            ++refused;
            continue;
        }
        // Has to precede the move, which leaves *it without its text.
        known.insert(*it);
        // As long as nothing was refused both iterators are equal, and the test avoids moving a
        // string onto itself. With a, b, c and b refused, c moves into the place of b and the
        // erase below cuts the tail, leaving a, c.
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    keys.erase(kept, keys.end());
    if (refused > 0)
        m_log.log(FileLogger::Warn, "client={} {} search keys refused: a link announces at most {}", __LINE__,
                  link.peerPort, refused, kMaxKeysPerLink);
    return keys;
}

void rtSvrCore::onUartKeys(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    // The last link to announce a key serves it. The map is filled before the event, so a receiver
    // that starts a search at once already finds the link.
    for (const std::string& key : admitKeys(link, msg, false)) {
        m_uartKeyLinks[key] = id;
        m_events.supportUartKey(key);
    }
}

void rtSvrCore::onNetKeys(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    // Kept in a map of its own, since the same text may be announced as a net key and as a UART
    // key; createVir has to choose between the two in that case.
    for (const std::string& key : admitKeys(link, msg, true)) {
        m_netKeyLinks[key] = id;
        m_events.supportNetKey(key);
    }
}

void rtSvrCore::onBindCfgs(LinkId, Link& link, const RtHeader&, const json& msg)
{
    const std::vector<std::string> types = rtmsg::parseBindCfgs(msg);
    // A missing type becomes an empty string, and types after the second are ignored, so the event
    // always carries two values.
    const std::string ty1 = types.size() > 0 ? types[0] : std::string();
    const std::string ty2 = types.size() > 1 ? types[1] : std::string();
    m_log.log(FileLogger::Info, "client={}.  bindCfgs={}/{}", __LINE__, link.peerPort, ty1, ty2);
    link.announced = true;
    m_events.cfgs(ty1, ty2);
}

void rtSvrCore::onOnline(LinkId, Link&, const RtHeader& header, const json& msg)
{
    // Updates the shared record without raising an event: a page sees the new state when it next
    // reads the header. A report for a device without a header changes nothing.
    const rtmsg::OnlineState state = rtmsg::parseOnline(msg);
    if (const kyv::devheader_ptr h = deviceHeader(header.composeAddr))
        h->stat = state.st;
}

// The first report of a device stores its record, routes it to this link and raises the event. A
// repeated one neither replaces the record nor raises the event again; it can only move the device
// to another link.
void rtSvrCore::onPhyHeader(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    const kyv::devheader_ptr rec = rtmsg::parsePhyHeader(msg);
    const std::string a = rec->composeAddr();
    // This address is built from the payload, so the check in arrival has not covered it.
    if (a.size() > kMaxAddressBytes) {
        logRefusal(link.refusedDevices, "device address of " + std::to_string(a.size()) + " bytes refused",
                   link.peerPort);
        return;
    }
    if (!admitDevice(link, a))
        return;
    auto known = m_devHeaders.find(a);
    if (known == m_devHeaders.end()) {
        // Both maps are filled before the event, so a receiver may look the device up or write to
        // it right away.
        m_devHeaders[a] = rec;
        m_devLinks[a] = id;
        m_log.log(FileLogger::Info, "New phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
        m_events.phyHeader(rec);
        return;
    }
    // The record the pages hold stays; the link that reports the device serves it from now on
    // (a restarted backend reports its units again on a new link).
    auto served = m_devLinks.find(a);
    // Reached when the device has lost its route, or when another link reports it. Only stat is
    // taken from the new record; the name, the preset number and the channel counts stay as the
    // pages know them.
    if (served == m_devLinks.end() || served->second != id) {
        m_devLinks[a] = id;
        known->second->stat = rec->stat;
        m_log.log(FileLogger::Info, "phyDev={}. {} now served by client={}", __LINE__, known->second->name, a,
                  link.peerPort);
    }
    m_log.log(FileLogger::Info, "Old phyDev={}. {}. {} x {}", __LINE__, rec->name, a, rec->ic, rec->oc);
}

// Unlike a physical device, a virtual one replaces its record and raises the event on every
// report. Code that still holds the earlier pointer no longer sees changes made through
// deviceHeader, so it has to take over the record from the event.
void rtSvrCore::onVirHeader(LinkId id, Link& link, const RtHeader&, const json& msg)
{
    const kyv::devheader_ptr rec = rtmsg::parseVirHeader(msg);
    const std::string a = rec->composeAddr();
    if (a.size() > kMaxAddressBytes) {
        logRefusal(link.refusedDevices, "device address of " + std::to_string(a.size()) + " bytes refused",
                   link.peerPort);
        return;
    }
    if (!admitDevice(link, a))
        return;
    m_devHeaders[a] = rec;
    m_devLinks[a] = id;
    m_log.log(FileLogger::Info, "New virDev={}. {}", __LINE__, rec->name, a);
    m_events.virHeader(rec);
}

// link.streams is a list with the stream reported longest ago in front, and streamAt maps each key
// to its place in it. The two must change together, since an iterator left in streamAt after its
// node is gone would be invalid.
void rtSvrCore::onAES67Dev(LinkId, Link& link, const RtHeader&, const json& msg)
{
    const kyv::aes67ptr stream = rtmsg::parseAES67Dev(msg);
    const std::string& key = stream->devaddr;
    auto mine = link.streamAt.find(key);
    if (mine != link.streamAt.end()) {
        // Moves the node to the end, the place of the most recent stream. Splicing keeps list
        // iterators valid, so streamAt needs no update.
        link.streams.splice(link.streams.end(), link.streams, mine->second);
    } else {
        // A long-running discovery sees streams come and go: the one this link reported the
        // longest ago gives way, so new streams are never refused for good.
        if (link.devices.size() + link.streams.size() >= kMaxDevicesPerLink) {
            // The whole budget is taken by devices, which never give way to a stream, so there is
            // nothing to forget and the new stream is refused.
            if (link.streams.empty()) {
                logRefusal(link.refusedDevices,
                           "stream " + key + " refused: the link reported " + std::to_string(kMaxDevicesPerLink) +
                               " devices already",
                           link.peerPort);
                return;
            }
            // A copy, because pop_front destroys the string in the list while the key is still
            // needed for the map and the log. Example with room for three: a, b, c are held and d
            // arrives; a is forgotten and the list becomes b, c, d.
            const std::string oldest = link.streams.front();
            link.streamAt.erase(oldest);
            link.streams.pop_front();
            m_aes67Streams.erase(oldest);
            logRefusal(link.evictedStreams, "stream " + oldest + " forgotten for the newer " + key, link.peerPort);
        }
        link.streams.push_back(key);
        link.streamAt[key] = std::prev(link.streams.end());
    }
    // A report without a name does not overwrite a stored record, so setAES67Route goes on using
    // the earlier one. The event below still carries the record just received.
    auto it = m_aes67Streams.find(key);
    if (it == m_aes67Streams.end())
        m_aes67Streams.emplace(key, stream);
    else if (!stream->devname.empty())
        it->second = stream;
    m_events.aes67Dev(stream);
}

void rtSvrCore::onAES67Route(LinkId, Link&, const RtHeader&, const json& msg)
{
    // Nothing is kept here: the route lives only in the event and with its receivers.
    m_events.aes67Route(rtmsg::parseAES67Route(msg));
}

// Success leaves pid alone, because invokePreset set it to the new number when the command was
// sent. The record changes before the event, so receivers read the new state.
void rtSvrCore::onInvokeSucc(LinkId, Link&, const RtHeader& header, const json&)
{
    const std::string& addr = header.composeAddr;
    if (const kyv::devheader_ptr h = deviceHeader(addr))
        h->stat = 2;
    m_log.log(FileLogger::Info, "{} Invoke Succ.", __LINE__, nameOf(addr));
    m_events.presetInvokeSucc(addr);
}

// Takes back what invokePreset wrote in advance. Example: the device is on preset 3 and 5 is
// invoked, so pid becomes 5; the timeout reports 3 as the old preset and pid returns to 3.
void rtSvrCore::onInvokeTimeout(LinkId, Link&, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const rtmsg::PresetChange change = rtmsg::parseInvokeTimeout(msg);
    if (const kyv::devheader_ptr h = deviceHeader(addr)) {
        h->stat = 0;
        h->pid = static_cast<uint8_t>(change.oldPreset);
    }
    m_log.log(FileLogger::Error, "{} Invoke Timeout Callback={}.", __LINE__, nameOf(addr), change.oldPreset);
    m_events.presetInvokeTimeout(addr, change.oldPreset, change.newPreset);
}

// Restores the old preset as onInvokeTimeout does, and also hands on the backend's message. The
// report is parsed completely before the record is touched.
void rtSvrCore::onInvokeErr(LinkId, Link&, const RtHeader& header, const json& msg)
{
    const std::string& addr = header.composeAddr;
    const rtmsg::PresetInvokeError err = rtmsg::parseInvokeErr(msg);
    if (const kyv::devheader_ptr h = deviceHeader(addr)) {
        h->stat = 0;
        h->pid = static_cast<uint8_t>(err.oldPreset);
    }
    m_log.log(FileLogger::Error, "{} Invoke Error Callback={}.", __LINE__, nameOf(addr), err.oldPreset);
    m_events.presetInvokeErr(addr, err.oldPreset, err.newPreset, err.msg);
}

// The backend has lost the device but its own link is still up, so unlike in removeLink the route
// stays and commands are still written. A device without a header is reported with its address as
// its name.
void rtSvrCore::onHeartBeatTimeout(LinkId, Link&, const RtHeader& header, const json&)
{
    const std::string& addr = header.composeAddr;
    const kyv::devheader_ptr h = deviceHeader(addr);
    if (h)
        h->stat = 0;
    m_events.heartBeatTimeout(h ? h->name : addr, addr);
}

void rtSvrCore::onCheckTypeFailed(LinkId, Link&, const RtHeader&, const json& msg)
{
    m_events.deviceCheckTypeFailed(rtmsg::parseName(msg));
}

void rtSvrCore::onFileImportSucc(LinkId, Link&, const RtHeader& header, const json&)
{
    m_log.log(FileLogger::Info, "{} file import succ...", __LINE__, nameOf(header.composeAddr));
    m_events.fileImportSucc(header.composeAddr);
}

// Meters that arrive as JSON are parsed here and then share the path of handleMeters.
void rtSvrCore::onVoltage(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    takeMeters(link, header, rtmsg::parseVoltage(msg));
}

// Collects meters until flushMeters sends them, keeping only the newest value of each channel. If
// input 0 reports 10, 20 and 15 between two flushes, the pages get a single event with 15. The
// length is checked before the filter, so an oversized list is refused even for a device no page
// shows.
void rtSvrCore::takeMeters(Link& link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries)
{
    checkBound("meter list", entries.size(), kMaxMeterEntries);
    const std::string& addr = header.composeAddr;
    // Meters of a device no page shows are not kept at all.
    if (m_meterShown && !m_meterShown(addr))
        return;
    // A device that already waits for the flush is updated whatever the bound says; only a new one
    // can be turned away.
    auto pending = m_meters.find(addr);
    if (pending == m_meters.end()) {
        // Only shown devices wait here, so this bound is only met when nothing filters.
        if (m_meters.size() >= kMaxDevicesPerLink) {
            logRefusal(link.refusedDevices, "meters of " + addr + " dropped: too many devices metered at once",
                       link.peerPort);
            return;
        }
        pending = m_meters.emplace(addr, PendingMeters()).first;
    }
    // Looked up once for the whole list, since the header can't change while it is worked through.
    const std::size_t inputs = channelsOf(addr, true), outputs = channelsOf(addr, false);
    for (const rtmsg::MeterEntry& e : entries) {
        // A dir of 0 is an input; any other value is filed under the outputs and printed as 1 in
        // the refusal text.
        const bool input = e.dir == 0;
        const std::size_t count = input ? inputs : outputs;
        // A bad entry is skipped on its own; the rest of the list still counts.
        if (e.chaidx < 0 || static_cast<std::size_t>(e.chaidx) >= count) {
            logRefusal(link.refusedChannels,
                       "meter of channel " + std::to_string(input ? 0 : 1) + "+" + std::to_string(e.chaidx) +
                           " of " + addr + " refused: the device has no such channel",
                       link.peerPort);
            continue;
        }
        // Each side grows to the highest channel seen. If channel 3 comes first, the vector gets
        // four slots, and flushMeters passes over those whose set flag is not raised.
        std::vector<MeterSlot>& side = input ? pending->second.in : pending->second.out;
        const std::size_t ch = static_cast<std::size_t>(e.chaidx);
        if (side.size() <= ch)
            side.resize(ch + 1);
        // Replaces the whole slot, the DRC flag included: a flag raised and lowered again between
        // two flushes does not show.
        side[ch] = MeterSlot{true, e.drcFlag, e.voltage};
    }
}

void rtSvrCore::onPresetList(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    // Parsed only to check it; the cache keeps the message itself and getPresetList parses it
    // again. An unreadable or oversized list throws here and the earlier one survives.
    checkBound("preset list", rtmsg::parsePresetList(msg).size(), kMaxPresets);
    if (!admitDevice(link, header.composeAddr))
        return;
    m_presetCache[header.composeAddr] = msg;
    m_log.log(FileLogger::Info, "{} Read PresetList OK...", __LINE__, nameOf(header.composeAddr));
}

void rtSvrCore::onPeq(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    const rtmsg::PeqParam peq = rtmsg::parsePeq(msg);
    // The channel is tested first, so a report for a channel that doesn't exist takes up no place
    // in the link's device budget.
    if (!admitChannel(link, header, header.dir, header.index) || !admitDevice(link, header.composeAddr))
        return;
    // The band number takes the place of the code in the key, which gives every band of a channel
    // an entry of its own.
    m_peqCache[keyOf(header, peq.eqid)] = msg;
}

void rtSvrCore::onBypass(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    const rtmsg::BypassState bypass = rtmsg::parseBypass(msg);
    if (!admitChannel(link, header, header.dir, header.index) || !admitDevice(link, header.composeAddr))
        return;
    // Stored as 0 or 1 under the block's code, the same key that setBypass writes and getBypass
    // reads.
    m_bypassCache[keyOf(header, bypass.block)] = bypass.on ? 1 : 0;
}

void rtSvrCore::onParameter(LinkId, Link& link, const RtHeader& header, const json& msg)
{
    const uint8_t fid = header.fid;
    // Comes before both admissions, so a report that throws neither replaces a value nor registers
    // a device.
    checkPayload(static_cast<RtFid>(fid), msg);
    if (!admitChannel(link, header, header.dir, header.index) || !admitDevice(link, header.composeAddr))
        return;
    // The message is kept as JSON and parsed anew on each read; readParam handles an entry that
    // doesn't parse.
    m_paramCache[keyOf(header, fid)] = msg;
}

// ---------------------------------------------------------------- meters

void rtSvrCore::setMeterFilter(std::function<bool(const std::string& composeAddr)> shown)
{
    // An empty function lifts the filter. Values already waiting are not cleared here: flushMeters
    // asks the new filter before it sends them.
    m_meterShown = std::move(shown);
}

void rtSvrCore::flushMeters()
{
    // Taken out first: a receiver may run anything, even a loop that reports newer values.
    std::map<std::string, PendingMeters> due;
    // What arrives while the events run goes into the emptied m_meters and waits for the next
    // flush, so the loop below has a fixed end.
    due.swap(m_meters);
    // Devices go out in ascending address order, and the inputs of each before its outputs.
    for (const auto& [addr, meters] : due) {
        if (m_meterShown && !m_meterShown(addr))
            continue; // the page moved on since the values came
        for (std::size_t ch = 0; ch < meters.in.size(); ++ch)
            if (meters.in[ch].set)
                m_events.voltage(addr, true, int(ch), meters.in[ch].drc, meters.in[ch].voltage);
        for (std::size_t ch = 0; ch < meters.out.size(); ++ch)
            if (meters.out[ch].set)
                m_events.voltage(addr, false, int(ch), meters.out[ch].drc, meters.out[ch].voltage);
    }
}

// ---------------------------------------------------------------- write path

void rtSvrCore::writeTo(const std::string& composeAddr, const std::string& text)
{
    // A failed write is only logged and the caller gets no result. Most senders have updated their
    // cache or the device record by now, so the getters show the commanded value even if it never
    // left the GUI.
    auto it = m_devLinks.find(composeAddr);
    if (it == m_devLinks.end()) {
        m_log.log(FileLogger::Error, "{} can't find socket...", __LINE__, composeAddr);
        return;
    }
    // The route can outlive the socket until removeLink runs, so finding the link is not enough.
    if (!m_events.isOpen(it->second)) {
        m_log.log(FileLogger::Warn, "{} link of client={} is closed: {} bytes not written", __LINE__, composeAddr,
                  peerPortOf(it->second), text.size());
        return;
    }
    m_events.write(it->second, text);
    m_log.log(FileLogger::Debug, "{} write data={}/{}...", __LINE__, composeAddr, text.size(), text.size());
}

// For messages that go to a backend rather than to a device it already serves: searches, the
// chosen card, a virtual device to be created.
void rtSvrCore::writeToLink(LinkId link, const std::string& text)
{
    // A link that is closing but not yet handled as lost takes nothing.
    if (m_events.isOpen(link)) {
        m_events.write(link, text);
        return;
    }
    m_log.log(FileLogger::Warn, "{} link is closed: {} bytes not written", __LINE__, text.size());
}

void rtSvrCore::cacheParam(const RtHeader& header, uint8_t c, const std::string& text)
{
    // The cache holds the message exactly as it was built for the backend, so a getter reads a
    // value that was sent the same way as one that was reported.
    m_paramCache[keyOf(header, c)] = parseBuilt(text);
}

// ---------------------------------------------------------------- channel senders

template <typename Build>
void rtSvrCore::sendSingle(RtHeader header, uint8_t c, Build build)
{
    // The code goes into the header before the builder sees it. The value is cached before it is
    // written, so a getter called right after the setter returns the new value without waiting for
    // a report.
    header.fid = c;
    const std::string text = build(header);
    cacheParam(header, c, text);
    writeTo(header.composeAddr, text);
}

void rtSvrCore::setMute(RtHeader header, bool on)
{
    // The senders capture by reference. That holds because sendSingle and sendBatch run the
    // builder before they return and do not keep it.
    sendSingle(header, code(RtFid::Mute), [&](const RtHeader& h) { return rtmsg::buildMute(h, on); });
}

void rtSvrCore::setInv(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Inv), [&](const RtHeader& h) { return rtmsg::buildInv(h, on); });
}

void rtSvrCore::setSolo(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Solo), [&](const RtHeader& h) { return rtmsg::buildSolo(h, on); });
}

void rtSvrCore::setGroupLink(RtHeader header, int group)
{
    sendSingle(header, code(RtFid::GroupLink), [&](const RtHeader& h) { return rtmsg::buildGroupLink(h, group); });
}

void rtSvrCore::setFir(RtHeader header, const rtmsg::FirParam& fir)
{
    sendSingle(header, code(RtFid::Fir), [&](const RtHeader& h) { return rtmsg::buildFir(h, fir); });
}

void rtSvrCore::setRoute(RtHeader header, const std::vector<float>& row)
{
    sendSingle(header, code(RtFid::Route), [&](const RtHeader& h) { return rtmsg::buildRoute(h, row); });
}

void rtSvrCore::setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb)
{
    sendSingle(header, code(RtFid::Feedback), [&](const RtHeader& h) { return rtmsg::buildFeedback(h, fb); });
}

void rtSvrCore::setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate)
{
    sendSingle(header, code(RtFid::NoiseGate), [&](const RtHeader& h) { return rtmsg::buildNoiseGate(h, gate); });
}

void rtSvrCore::setSigGen(RtHeader header, const rtmsg::SigGenParam& gen)
{
    sendSingle(header, code(RtFid::SigGen), [&](const RtHeader& h) { return rtmsg::buildSigGen(h, gen); });
}

// Builds one message for each target, stores each of them, then sends one pack per link. A target
// without a link is logged and left out of the packs, but its value has been stored by then, so
// the cache shows it as set.
template <typename Build, typename Store>
void rtSvrCore::sendBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build, Store store,
                          bool logSetDb)
{
    header.fid = c;
    // A set removes duplicates, so a device that is also listed among its own friends gets one
    // message. It also gives the ascending address order.
    std::set<std::string> targets = friends;
    targets.insert(header.composeAddr);

    // One batch per link that serves any of the targets (a line array may mix models served by
    // different links), ascending address order inside each; the links in the order of their
    // first target.
    struct Group {
        LinkId link;
        std::string lastAddr;
        std::vector<std::string> texts;
    };
    std::vector<Group> groups;
    for (const std::string& target : targets) {
        // Only the address changes from target to target; direction and index stay, so the same
        // channel is set on every device.
        header.composeAddr = target;
        std::string text = build(header);
        // Stored before the link is looked up and before the text is moved into its group.
        store(header, text);
        if (logSetDb) {
            if (const kyv::devheader_ptr h = deviceHeader(target))
                m_log.log(FileLogger::Detail, "[{}] setDb", __LINE__, h->name);
        }
        auto it = m_devLinks.find(target);
        if (it == m_devLinks.end()) {
            m_log.log(FileLogger::Error, "{} can't find socket...", __LINE__, target);
            continue;
        }
        Group* group = nullptr;
        for (Group& g : groups)
            if (g.link == it->second)
                group = &g;
        if (group == nullptr) {
            // push_back may move the elements of the vector, so the pointer is taken afterwards
            // and is used only within this pass of the loop.
            groups.push_back(Group{it->second, std::string(), {}});
            group = &groups.back();
        }
        // writeTo needs some address to find the link, and any target of the group would do. With
        // A and C on link 1 and B on link 2, the first pack holds A and C and goes out through C,
        // the second holds B.
        group->lastAddr = target;
        group->texts.push_back(std::move(text));
    }
    // If no target has a link there are no groups, and nothing is written.
    for (const Group& g : groups)
        writeTo(g.lastAddr, rtmsg::buildSyncPack(g.texts));
}

template <typename Build>
void rtSvrCore::sendParamBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build,
                               bool logSetDb)
{
    // Adds to sendBatch the store step for parameters keyed by their code. sendBatch has put c
    // into the header by then, so h.fid is that code.
    sendBatch(
        header, c, friends, build, [this](const RtHeader& h, const std::string& text) { cacheParam(h, h.fid, text); },
        logSetDb);
}

void rtSvrCore::setDb(RtHeader& header, float db, const std::set<std::string>& friends)
{
    // The final argument asks for one detail log line for each target that has a header.
    sendParamBatch(
        header, code(RtFid::Gain), friends, [&](const RtHeader& h) { return rtmsg::buildGain(h, db); }, true);
}

void rtSvrCore::setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Delay), friends, [&](const RtHeader& h) { return rtmsg::buildDelay(h, delay); });
}

void rtSvrCore::setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends)
{
    // Bypasses sendParamBatch because a PEQ is cached by band: stored under the code, every band
    // of a channel would overwrite the one before.
    sendBatch(
        header, code(RtFid::Peq), friends, [&](const RtHeader& h) { return rtmsg::buildPeq(h, peq); },
        [&](const RtHeader& h, const std::string& text) { m_peqCache[keyOf(h, peq.eqid)] = parseBuilt(text); });
}

void rtSvrCore::setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Hpf), friends, [&](const RtHeader& h) { return rtmsg::buildHpf(h, hpf); });
}

void rtSvrCore::setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Lpf), friends, [&](const RtHeader& h) { return rtmsg::buildLpf(h, lpf); });
}

void rtSvrCore::setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Comp), friends, [&](const RtHeader& h) { return rtmsg::buildComp(h, drc); });
}

void rtSvrCore::setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Limit), friends, [&](const RtHeader& h) { return rtmsg::buildLimit(h, drc); });
}

void rtSvrCore::setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Expand), friends,
                   [&](const RtHeader& h) { return rtmsg::buildExpand(h, drc); });
}

// ---------------------------------------------------------------- other senders

void rtSvrCore::setBypass(RtHeader header, uint8_t blockCode, bool on)
{
    // The same key as in onBypass, so a later report of the block replaces this value.
    m_bypassCache[keyOf(header, blockCode)] = on ? 1 : 0;
    header.fid = blockCode; // the builder carries the block's code from here
    writeTo(header.composeAddr, rtmsg::buildBypass(header, on ? 1 : 0));
}

void rtSvrCore::renameDevice(const std::string& composeAddr, const std::string& name)
{
    // The shared record takes the new name at once, without waiting for an answer, so everyone who
    // holds the header sees it.
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->name = name;
    writeTo(composeAddr, rtmsg::buildDeviceRename(RtHeader(composeAddr), name));
}

void rtSvrCore::saveToFile(const std::string& composeAddr, const std::string& path)
{
    // Only the path travels; the GUI does not open the file here and caches nothing.
    writeTo(composeAddr, rtmsg::buildFileSave(RtHeader(composeAddr), path));
}

void rtSvrCore::importFile(const std::string& composeAddr, const std::string& path)
{
    // The call ends with the write. Success comes back later as a report of its own, which
    // onFileImportSucc turns into an event.
    writeTo(composeAddr, rtmsg::buildFileImport(RtHeader(composeAddr), path));
}

void rtSvrCore::invokePreset(const std::string& composeAddr, int presetNo)
{
    // Set in advance, so the pages show the new preset at once. If the backend reports a timeout
    // or an error, the handler puts the old number back.
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(presetNo);
    writeTo(composeAddr, rtmsg::buildPresetInvoke(RtHeader(composeAddr), presetNo));
}

void rtSvrCore::storePresetList(const std::string& composeAddr, const std::vector<std::string>& names)
{
    // Changes the cache only and sends nothing. The names pass through the same message a backend
    // would report, so getPresetList reads both alike.
    m_presetCache[composeAddr] = parseBuilt(rtmsg::buildPresetList(RtHeader(composeAddr), names));
}

void rtSvrCore::removePreset(const std::string& composeAddr, int presetNo)
{
    // Also protects the index below: a number of 0 would pass the size test and then wrap around
    // when 1 is subtracted.
    if (presetNo <= 0) {
        m_log.log(FileLogger::Warn, "{} remove preset {} refused: presets count from 1", __LINE__, composeAddr,
                  presetNo);
        return;
    }
    std::vector<std::string> names = getPresetList(composeAddr);
    if (static_cast<size_t>(presetNo) <= names.size()) {
        // The slot is overwritten and not erased, so the presets behind it keep their numbers.
        // Removing 2 from A, B, C leaves A, NULL, C, and C is still preset 3.
        names[static_cast<size_t>(presetNo) - 1] = "NULL";
        storePresetList(composeAddr, names);
    } else {
        m_log.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                  names.size());
    }
    // Sent even if the number lies outside the cached list, which is empty as long as no list has
    // been received.
    writeTo(composeAddr, rtmsg::buildPresetRemove(RtHeader(composeAddr), presetNo));
}

void rtSvrCore::renamePreset(const std::string& composeAddr, int presetNo, const std::string& name)
{
    if (presetNo <= 0) {
        m_log.log(FileLogger::Warn, "{} rename preset {} refused: presets count from 1", __LINE__, composeAddr,
                  presetNo);
        return;
    }
    // A copy: the new name reaches the cache only through storePresetList.
    std::vector<std::string> names = getPresetList(composeAddr);
    if (static_cast<size_t>(presetNo) <= names.size()) {
        names[static_cast<size_t>(presetNo) - 1] = name;
        storePresetList(composeAddr, names);
    } else {
        m_log.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                  names.size());
    }
    writeTo(composeAddr, rtmsg::buildPresetRename(RtHeader(composeAddr), presetNo, name));
}

void rtSvrCore::savePreset(const std::string& composeAddr, int presetNo)
{
    // Saving into a preset changes neither its name nor its number, so the cached list and the
    // record stay as they are.
    writeTo(composeAddr, rtmsg::buildPresetSave(RtHeader(composeAddr), presetNo));
}

void rtSvrCore::saveAsPreset(const std::string& composeAddr, int sourceNo, int destNo)
{
    if (sourceNo <= 0 || destNo <= 0) {
        m_log.log(FileLogger::Warn, "{} save preset {} as {} refused: presets count from 1", __LINE__, composeAddr,
                  sourceNo, destNo);
        return;
    }
    std::vector<std::string> names = getPresetList(composeAddr);
    // Both numbers need a slot in the cached list. Saving 1 as 3 in A, B, C gives A, B, A; with
    // only two names cached the list is left alone, but the command still goes out.
    if (static_cast<size_t>(sourceNo) <= names.size() && static_cast<size_t>(destNo) <= names.size()) {
        names[static_cast<size_t>(destNo) - 1] = names[static_cast<size_t>(sourceNo) - 1];
        storePresetList(composeAddr, names);
    } else {
        m_log.log(FileLogger::Warn, "{} preset {} or {} is not in the cached list of {}", __LINE__, composeAddr,
                  sourceNo, destNo, names.size());
    }
    // The destination becomes the current preset in the record, whether or not the cached list had
    // a slot for it.
    if (const kyv::devheader_ptr h = deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(destNo);
    writeTo(composeAddr, rtmsg::buildPresetSaveAs(RtHeader(composeAddr), sourceNo, destNo));
}

void rtSvrCore::createVir(const std::string& composeAddr, const std::string& key)
{
    // The new device has no route yet, so the backend is found by its search key. If the key is
    // known in both maps the UART link is used. The device can be written to once its header
    // report reaches onVirHeader.
    auto uart = m_uartKeyLinks.find(key);
    auto net = m_netKeyLinks.find(key);
    if (uart == m_uartKeyLinks.end() && net == m_netKeyLinks.end()) {
        m_log.log(FileLogger::Warn, "create virtual {}: no linked backend serves the key {}", __LINE__, composeAddr,
                  key);
        return;
    }
    writeToLink(uart != m_uartKeyLinks.end() ? uart->second : net->second,
                rtmsg::buildCreateVir(RtHeader(composeAddr)));
}

void rtSvrCore::setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                              int receiverChannel, bool route)
{
    // Returns without a log line if the stream is unknown, which includes one that onAES67Dev has
    // forgotten for a newer stream.
    auto it = m_aes67Streams.find(streamKey);
    if (it == m_aes67Streams.end())
        return;
    kyv::aes67_route_info info;
    info.is_route = route;
    info.s_ch = streamChannel;
    info.r_ch = receiverChannel;
    info.stream = it->second;
    info.recv_addr = receiverAddr;
    // Goes to the link that serves the receiver, not to the one that reported the stream. The
    // message header has no address; the receiver is named inside the route record.
    writeTo(receiverAddr, rtmsg::buildAES67Route(RtHeader(), info));
}

void rtSvrCore::setLed(const std::string& composeAddr, bool on)
{
    writeTo(composeAddr, rtmsg::buildLed(RtHeader(composeAddr), on));
}

void rtSvrCore::uartSearch(const std::string& key)
{
    // The search goes to the link that announced the key last. If that link is closed but not yet
    // removed, writeToLink logs it and drops the message.
    auto it = m_uartKeyLinks.find(key);
    if (it == m_uartKeyLinks.end()) {
        m_log.log(FileLogger::Warn, "uart search {}: no linked backend serves the key", __LINE__, key);
        return;
    }
    writeToLink(it->second, rtmsg::buildUartSearch(RtHeader(), key));
}

void rtSvrCore::netSearch(const std::string& key)
{
    auto it = m_netKeyLinks.find(key);
    if (it == m_netKeyLinks.end()) {
        m_log.log(FileLogger::Warn, "net search {}: no linked backend serves the key", __LINE__, key);
        return;
    }
    writeToLink(it->second, rtmsg::buildNetSearch(RtHeader(), key));
}

void rtSvrCore::syncDevice(const std::string& baseAddr, const std::set<std::string>& targets)
{
    // One message to the link of the base device, with the targets listed inside it; unlike in
    // sendBatch they are not split by link. The cached values of the targets are not changed here.
    writeTo(baseAddr, rtmsg::buildDeviceSync(baseAddr, targets));
}

void rtSvrCore::useIp(const std::string& ip)
{
    // Remembered for addLink, which passes it to links that come later. An empty address still
    // goes to the links open now, but addLink sends nothing for it.
    m_chosenIp = ip;
    const std::string text = rtmsg::buildUseIp(RtHeader(), ip);
    for (const auto& entry : m_links)
        writeToLink(entry.first, text);
}

// ---------------------------------------------------------------- getters

const json* rtSvrCore::findParam(const RtHeader& header, uint8_t c) const
{
    // The pointer leads into the cache, so it should be read at once, before a setter or a report
    // can replace the entry.
    auto it = m_paramCache.find(keyOf(header, c));
    return it == m_paramCache.end() ? nullptr : &it->second;
}

// Base of the parameter getters: looks the message up and parses it on each call. A missing or
// unreadable entry gives the fallback, so a page gets a usable value and no parse error reaches
// it.
template <typename T, typename Read>
T rtSvrCore::readParam(const RtHeader& header, uint8_t c, T fallback, Read read) const
{
    const json* msg = findParam(header, c);
    if (msg == nullptr)
        return fallback;
    try {
        return read(*msg);
    } catch (const std::exception& e) {
        m_log.log(FileLogger::Warn, "{} cached code={} does not read: {}", __LINE__, header.composeAddr, int(c),
                  e.what());
        return fallback;
    }
}

bool rtSvrCore::getMute(RtHeader header) const
{
    // Mute, inversion and solo share one payload form and so one parser; only the code in the key
    // differs.
    return readParam<bool>(header, code(RtFid::Mute), false, rtmsg::parseSwitch);
}

bool rtSvrCore::getInv(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Inv), false, rtmsg::parseSwitch);
}

bool rtSvrCore::getSolo(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Solo), false, rtmsg::parseSwitch);
}

float rtSvrCore::getDb(RtHeader header) const
{
    // A gain never reported reads as 0 dB, which leaves the level unchanged.
    return readParam<float>(header, code(RtFid::Gain), 0.0f, rtmsg::parseGain);
}

int rtSvrCore::getGroupLink(RtHeader header) const
{
    return readParam<int>(header, code(RtFid::GroupLink), 0, rtmsg::parseGroupLink);
}

uint32_t rtSvrCore::getDelay(RtHeader header) const
{
    return readParam<uint32_t>(header, code(RtFid::Delay), 0u, rtmsg::parseDelay);
}

rtmsg::HlpfParam rtSvrCore::getHpf(RtHeader header) const
{
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    // The counterpart of the default in getLpf: a high-pass at 20 Hz lets the audible band
    // through.
    fallback.cutoff = 20.0f;
    return readParam<rtmsg::HlpfParam>(header, code(RtFid::Hpf), fallback, rtmsg::parseHlpf);
}

rtmsg::HlpfParam rtSvrCore::getLpf(RtHeader header) const
{
    // A low-pass that was never reported passes the whole band; at 20 Hz it would silence the
    // output as soon as only its type is edited.
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20000.0f;
    return readParam<rtmsg::HlpfParam>(header, code(RtFid::Lpf), fallback, rtmsg::parseHlpf);
}

rtmsg::FirParam rtSvrCore::getFir(RtHeader header) const
{
    return readParam<rtmsg::FirParam>(header, code(RtFid::Fir), rtmsg::FirParam(), rtmsg::parseFir);
}

std::vector<float> rtSvrCore::getRoute(RtHeader header) const
{
    // An empty row means that nothing was reported or set, so a caller must check the size before
    // it indexes by channel.
    return readParam<std::vector<float>>(header, code(RtFid::Route), {}, rtmsg::parseRoute);
}

rtmsg::DrcParam rtSvrCore::getComp(RtHeader header) const
{
    // Compressor, limiter and expander share the type DrcParam and its parser; the code in the key
    // keeps their values apart.
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Comp), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam rtSvrCore::getLimit(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Limit), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam rtSvrCore::getExpand(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Expand), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::FeedbackParam rtSvrCore::getFeedback(RtHeader header) const
{
    // The defaults here and in the next two getters only fill the page until a report or a setter
    // stores a value; reading them neither caches nor sends anything.
    rtmsg::FeedbackParam fallback;
    fallback.level = 1;
    return readParam<rtmsg::FeedbackParam>(header, code(RtFid::Feedback), fallback, rtmsg::parseFeedback);
}

rtmsg::NoiseGateParam rtSvrCore::getNoiseGate(RtHeader header) const
{
    rtmsg::NoiseGateParam fallback;
    fallback.threshold = -90.0f;
    fallback.open = 0;
    fallback.close = 0;
    return readParam<rtmsg::NoiseGateParam>(header, code(RtFid::NoiseGate), fallback, rtmsg::parseNoiseGate);
}

rtmsg::SigGenParam rtSvrCore::getSigGen(RtHeader header) const
{
    rtmsg::SigGenParam fallback;
    fallback.type = 1;
    fallback.freq = 20;
    fallback.level = -60.0f;
    return readParam<rtmsg::SigGenParam>(header, code(RtFid::SigGen), fallback, rtmsg::parseSigGen);
}

rtmsg::PeqParam rtSvrCore::getPeq(RtHeader header, int eqid) const
{
    // The key holds the band as one byte. Without this test a band of 256 would be cast to 0 and
    // return the values of band 0.
    if (eqid < 0 || eqid > 255)
        return rtmsg::PeqParam();
    auto it = m_peqCache.find(keyOf(header, static_cast<uint8_t>(eqid)));
    if (it == m_peqCache.end())
        return rtmsg::PeqParam();
    try {
        // Same rule as in readParam, which can't be used here because it looks only in
        // m_paramCache.
        return rtmsg::parsePeq(it->second);
    } catch (const std::exception& e) {
        m_log.log(FileLogger::Warn, "{} cached PEQ band {} does not read: {}", __LINE__, header.composeAddr, eqid,
                  e.what());
        return rtmsg::PeqParam();
    }
}

uint8_t rtSvrCore::getBypass(RtHeader header, uint8_t blockCode) const
{
    // A block never reported or set reads as 0, not bypassed.
    auto it = m_bypassCache.find(keyOf(header, blockCode));
    return it == m_bypassCache.end() ? 0 : it->second;
}

std::vector<std::string> rtSvrCore::getPresetList(const std::string& composeAddr) const
{
    // A missing list and an unreadable one both come back empty, so callers can't tell them apart.
    // The preset senders then log that the number is not in the list and still send their command.
    auto it = m_presetCache.find(composeAddr);
    if (it == m_presetCache.end())
        return {};
    try {
        return rtmsg::parsePresetList(it->second);
    } catch (const std::exception& e) {
        m_log.log(FileLogger::Warn, "{} cached preset list does not read: {}", __LINE__, composeAddr, e.what());
        return {};
    }
}

// Null for an unknown device, so callers have to test the result. The record is the shared one: a
// change made through it shows wherever the same pointer is held.
kyv::devheader_ptr rtSvrCore::deviceHeader(const std::string& composeAddr) const
{
    auto it = m_devHeaders.find(composeAddr);
    return it == m_devHeaders.end() ? nullptr : it->second;
}

std::set<kyv::devheader_ptr> rtSvrCore::devices() const
{
    // The set is a copy and stays as it is when devices are added later; the records its pointers
    // lead to are those of the cache.
    std::set<kyv::devheader_ptr> out;
    for (const auto& entry : m_devHeaders)
        out.insert(entry.second);
    return out;
}

std::size_t rtSvrCore::cachedChannelEntries() const
{
    // Counts the three caches keyed by channel; preset lists, headers and streams are not
    // included.
    return m_paramCache.size() + m_peqCache.size() + m_bypassCache.size();
}
