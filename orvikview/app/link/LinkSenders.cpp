// Every command the GUI sends, from the builder to the link.
#include "orvikview/app/link/LinkSenders.h"

#include "common/RtFid.h"
#include "common/rtmsg.h"

#include <optional>
#include <utility>

namespace {

using json = rtmsg::json;

constexpr uint8_t code(RtFid f)
{
    return fidByte(f);
}

json parseBuilt(const std::string& text)
{
    // The last argument turns exceptions off, so text that does not parse gives a discarded value
    // here instead of throwing through a sender.
    return json::parse(text, nullptr, false);
}

} // namespace

// ---------------------------------------------------------------- write path

void LinkSenders::writeTo(const std::string& composeAddr, const std::string& text)
{
    // The route is looked up at every write, so a device that has moved is reached over its
    // present link. Without a route the text is logged as undeliverable and dropped, not kept for
    // later.
    const std::optional<LinkId> link = m_routes.deviceLink(composeAddr);
    if (!link) {
        m_log.log(FileLogger::Error, "{} can't find socket...", __LINE__, composeAddr);
        return;
    }
    // A route can still name a link whose socket has already closed, so finding the route is not
    // enough.
    if (!m_events.isOpen(*link)) {
        m_log.log(FileLogger::Warn, "{} link of client={} is closed: {} bytes not written", __LINE__, composeAddr,
                  m_routes.peerPortOf(*link), text.size());
        return;
    }
    m_events.write(*link, text);
    m_log.log(FileLogger::Debug, "{} write data={}/{}...", __LINE__, composeAddr, text.size(), text.size());
}

void LinkSenders::writeToLink(LinkId link, const std::string& text)
{
    // A link that is closing but not yet handled as lost takes nothing.
    if (m_events.isOpen(link)) {
        m_events.write(link, text);
        return;
    }
    m_log.log(FileLogger::Warn, "{} link is closed: {} bytes not written", __LINE__, text.size());
}

void LinkSenders::greet(LinkId link)
{
    // A backend started (or restarted) after the operator chose a card must search on it too.
    if (m_chosenIp.empty())
        return;
    m_log.log(FileLogger::Info, "client={} useIp={}", __LINE__, m_routes.peerPortOf(link), m_chosenIp);
    // useIp() reaches only the links that exist when it runs; this repeats its message for one
    // that came later. The header stays empty because the command goes to a link, not to a device.
    writeToLink(link, rtmsg::buildUseIp(RtHeader(), m_chosenIp));
}

void LinkSenders::cacheParam(const RtHeader& header, uint8_t c, const std::string& text)
{
    // The cache gets the very text that is sent, parsed back, so the cached and the sent message
    // cannot differ.
    m_caches.storeParam(header, c, parseBuilt(text));
}

// ---------------------------------------------------------------- channel senders

template <typename Build>
void LinkSenders::sendSingle(RtHeader header, uint8_t c, Build build)
{
    // The code is set before build() and cacheParam(), which both take it from here or alongside
    // it. The header is a copy, so the caller's stays as it was.
    header.fid = c;
    const std::string text = build(header);
    // Caching comes before the write and does not depend on it: the setting is kept even when
    // writeTo() finds no open link.
    cacheParam(header, c, text);
    writeTo(header.composeAddr, text);
}

void LinkSenders::setMute(RtHeader header, bool on)
{
    // Capturing by reference is sound here and in the senders below because the callback runs
    // before the call returns and is not stored.
    sendSingle(header, code(RtFid::Mute), [&](const RtHeader& h) { return rtmsg::buildMute(h, on); });
}

void LinkSenders::setInv(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Inv), [&](const RtHeader& h) { return rtmsg::buildInv(h, on); });
}

void LinkSenders::setSolo(RtHeader header, bool on)
{
    sendSingle(header, code(RtFid::Solo), [&](const RtHeader& h) { return rtmsg::buildSolo(h, on); });
}

void LinkSenders::setGroupLink(RtHeader header, int group)
{
    sendSingle(header, code(RtFid::GroupLink), [&](const RtHeader& h) { return rtmsg::buildGroupLink(h, group); });
}

void LinkSenders::setFir(RtHeader header, const rtmsg::FirParam& fir)
{
    sendSingle(header, code(RtFid::Fir), [&](const RtHeader& h) { return rtmsg::buildFir(h, fir); });
}

void LinkSenders::setRoute(RtHeader header, const std::vector<float>& row)
{
    sendSingle(header, code(RtFid::Route), [&](const RtHeader& h) { return rtmsg::buildRoute(h, row); });
}

void LinkSenders::setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb)
{
    sendSingle(header, code(RtFid::Feedback), [&](const RtHeader& h) { return rtmsg::buildFeedback(h, fb); });
}

void LinkSenders::setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate)
{
    sendSingle(header, code(RtFid::NoiseGate), [&](const RtHeader& h) { return rtmsg::buildNoiseGate(h, gate); });
}

void LinkSenders::setSigGen(RtHeader header, const rtmsg::SigGenParam& gen)
{
    sendSingle(header, code(RtFid::SigGen), [&](const RtHeader& h) { return rtmsg::buildSigGen(h, gen); });
}

template <typename Build, typename Store>
void LinkSenders::sendBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build, Store store,
                            bool logSetDb)
{
    // The header is the caller's own object and is changed: it comes back with this code and with
    // the address of the last target. From address B with friends A and C it returns holding C.
    header.fid = c;
    std::set<std::string> targets = friends;
    // The set folds duplicates, so a device that is also listed among its own friends gets one
    // message. With no friends the device itself is the only target.
    targets.insert(header.composeAddr);

    // One batch per link that serves any of the targets (a line array may mix models served by
    // different links), ascending address order inside each; the links in the order of their
    // first target.
    struct Group {
        LinkId link;
        std::string lastAddr;
        std::vector<std::string> texts;
    };
    // With targets A, B and C, where link 1 serves A and C and link 2 serves B, this ends as two
    // groups: link 1 with the texts of A and C, then link 2 with that of B.
    std::vector<Group> groups;
    for (const std::string& target : targets) {
        header.composeAddr = target;
        std::string text = build(header);
        // Storing comes before the link lookup, so a target without a link still has its new value
        // cached and only the sending is skipped.
        store(header, text);
        if (logSetDb) {
            if (const kyv::devheader_ptr h = m_caches.deviceHeader(target))
                m_log.log(FileLogger::Detail, "[{}] setDb", __LINE__, h->name);
        }
        const std::optional<LinkId> link = m_routes.deviceLink(target);
        if (!link) {
            m_log.log(FileLogger::Error, "{} can't find socket...", __LINE__, target);
            // One unreachable target must not stop the settings of the others.
            continue;
        }
        // The pointer is looked up afresh for each target, because push_back() may move the groups
        // and leave an older pointer dangling.
        Group* group = nullptr;
        for (Group& g : groups)
            if (g.link == *link)
                group = &g;
        if (group == nullptr) {
            groups.push_back(Group{*link, std::string(), {}});
            group = &groups.back();
        }
        // writeTo() takes a device address and finds the link from it, so the group keeps one
        // address that its link serves.
        group->lastAddr = target;
        // The text may be moved only now, after store() has read it.
        group->texts.push_back(std::move(text));
    }
    // A group of one target is also sent as a pack, with a single text in it.
    for (const Group& g : groups)
        writeTo(g.lastAddr, rtmsg::buildSyncPack(g.texts));
}

template <typename Build>
void LinkSenders::sendParamBatch(RtHeader& header, uint8_t c, const std::set<std::string>& friends, Build build,
                                 bool logSetDb)
{
    // sendBatch() has already put the code into the header it hands to this callback, so h.fid
    // equals c and the message is cached under the code it was built with.
    sendBatch(
        header, c, friends, build, [this](const RtHeader& h, const std::string& text) { cacheParam(h, h.fid, text); },
        logSetDb);
}

void LinkSenders::setDb(RtHeader& header, float db, const std::set<std::string>& friends)
{
    // The final true asks for a log line with each target's name; the other batch senders leave it
    // at false.
    sendParamBatch(
        header, code(RtFid::Gain), friends, [&](const RtHeader& h) { return rtmsg::buildGain(h, db); }, true);
}

void LinkSenders::setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Delay), friends, [&](const RtHeader& h) { return rtmsg::buildDelay(h, delay); });
}

void LinkSenders::setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends)
{
    // storePeq() needs the eqid beside the header, so this sender supplies its own store callback
    // instead of going through sendParamBatch(). Its header is a copy, so the caller does not see
    // the changes sendBatch() makes.
    sendBatch(
        header, code(RtFid::Peq), friends, [&](const RtHeader& h) { return rtmsg::buildPeq(h, peq); },
        [&](const RtHeader& h, const std::string& text) { m_caches.storePeq(h, peq.eqid, parseBuilt(text)); });
}

void LinkSenders::setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Hpf), friends, [&](const RtHeader& h) { return rtmsg::buildHpf(h, hpf); });
}

void LinkSenders::setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Lpf), friends, [&](const RtHeader& h) { return rtmsg::buildLpf(h, lpf); });
}

void LinkSenders::setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Comp), friends, [&](const RtHeader& h) { return rtmsg::buildComp(h, drc); });
}

void LinkSenders::setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Limit), friends, [&](const RtHeader& h) { return rtmsg::buildLimit(h, drc); });
}

void LinkSenders::setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends)
{
    sendParamBatch(header, code(RtFid::Expand), friends, [&](const RtHeader& h) { return rtmsg::buildExpand(h, drc); });
}

// ---------------------------------------------------------------- other senders

void LinkSenders::setBypass(RtHeader header, uint8_t blockCode, bool on)
{
    // This must run before the fid is replaced below: the cache gets the caller's header unchanged
    // and the block's code as a separate argument.
    m_caches.storeBypass(header, blockCode, on);
    header.fid = blockCode; // the builder carries the block's code from here
    writeTo(header.composeAddr, rtmsg::buildBypass(header, on ? 1 : 0));
}

void LinkSenders::renameDevice(const std::string& composeAddr, const std::string& name)
{
    // The name is written through the pointer into the header the caches handed out. When there is
    // none, the rename is still sent.
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(composeAddr))
        h->name = name;
    writeTo(composeAddr, rtmsg::buildDeviceRename(RtHeader(composeAddr), name));
}

void LinkSenders::saveToFile(const std::string& composeAddr, const std::string& path)
{
    // Only the path travels in the message; the file is not opened here.
    writeTo(composeAddr, rtmsg::buildFileSave(RtHeader(composeAddr), path));
}

void LinkSenders::importFile(const std::string& composeAddr, const std::string& path)
{
    writeTo(composeAddr, rtmsg::buildFileImport(RtHeader(composeAddr), path));
}

void LinkSenders::invokePreset(const std::string& composeAddr, int presetNo)
{
    // The current preset number is changed at once, without waiting for the device to answer. It
    // is held in eight bits, so presetNo has to fit 0 to 255.
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(presetNo);
    writeTo(composeAddr, rtmsg::buildPresetInvoke(RtHeader(composeAddr), presetNo));
}

void LinkSenders::storePresetList(const std::string& composeAddr, const std::vector<std::string>& names)
{
    // The cache takes a preset list as a message, so the names are built into one and parsed back.
    m_caches.storePresetList(composeAddr, parseBuilt(rtmsg::buildPresetList(RtHeader(composeAddr), names)));
}

void LinkSenders::removePreset(const std::string& composeAddr, int presetNo)
{
    // The number is used as an index after subtracting 1, and a negative value cast to size_t
    // would become huge, so both are ruled out before the comparison below.
    if (presetNo <= 0) {
        m_log.log(FileLogger::Warn, "{} remove preset {} refused: presets count from 1", __LINE__, composeAddr,
                  presetNo);
        return;
    }
    // This is a local copy; an edit takes effect only when storePresetList() puts it back.
    std::vector<std::string> names = m_caches.getPresetList(composeAddr);
    if (static_cast<size_t>(presetNo) <= names.size()) {
        // The entry is overwritten, not erased, so the presets after it keep their numbers:
        // removing 2 from A, B, C gives A, NULL, C, and C is still preset 3.
        names[static_cast<size_t>(presetNo) - 1] = "NULL";
        storePresetList(composeAddr, names);
    } else {
        m_log.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                  names.size());
    }
    // The command is sent even when the cached list is too short for the number; only the cache
    // edit depends on the list.
    writeTo(composeAddr, rtmsg::buildPresetRemove(RtHeader(composeAddr), presetNo));
}

void LinkSenders::renamePreset(const std::string& composeAddr, int presetNo, const std::string& name)
{
    if (presetNo <= 0) {
        m_log.log(FileLogger::Warn, "{} rename preset {} refused: presets count from 1", __LINE__, composeAddr,
                  presetNo);
        return;
    }
    std::vector<std::string> names = m_caches.getPresetList(composeAddr);
    if (static_cast<size_t>(presetNo) <= names.size()) {
        // Presets count from 1 and the list from 0: in a list of three, preset 3 is index 2, while
        // preset 4 takes the other branch and leaves the cache alone.
        names[static_cast<size_t>(presetNo) - 1] = name;
        storePresetList(composeAddr, names);
    } else {
        m_log.log(FileLogger::Warn, "{} preset {} is not in the cached list of {}", __LINE__, composeAddr, presetNo,
                  names.size());
    }
    writeTo(composeAddr, rtmsg::buildPresetRename(RtHeader(composeAddr), presetNo, name));
}

void LinkSenders::savePreset(const std::string& composeAddr, int presetNo)
{
    // Saving changes neither a name nor the current preset number, so no cache is touched.
    writeTo(composeAddr, rtmsg::buildPresetSave(RtHeader(composeAddr), presetNo));
}

void LinkSenders::saveAsPreset(const std::string& composeAddr, int sourceNo, int destNo)
{
    // Both numbers become list indexes below, so either one being zero or negative refuses the
    // whole command.
    if (sourceNo <= 0 || destNo <= 0) {
        m_log.log(FileLogger::Warn, "{} save preset {} as {} refused: presets count from 1", __LINE__, composeAddr,
                  sourceNo, destNo);
        return;
    }
    std::vector<std::string> names = m_caches.getPresetList(composeAddr);
    if (static_cast<size_t>(sourceNo) <= names.size() && static_cast<size_t>(destNo) <= names.size()) {
        // The destination takes over the source's name: saving 1 as 3 in A, B, C gives A, B, A.
        // Both numbers must be inside the list, or no name is changed.
        names[static_cast<size_t>(destNo) - 1] = names[static_cast<size_t>(sourceNo) - 1];
        storePresetList(composeAddr, names);
    } else {
        m_log.log(FileLogger::Warn, "{} preset {} or {} is not in the cached list of {}", __LINE__, composeAddr,
                  sourceNo, destNo, names.size());
    }
    // The destination becomes the current preset, whether or not the name list could be edited.
    if (const kyv::devheader_ptr h = m_caches.deviceHeader(composeAddr))
        h->pid = static_cast<uint8_t>(destNo);
    writeTo(composeAddr, rtmsg::buildPresetSaveAs(RtHeader(composeAddr), sourceNo, destNo));
}

void LinkSenders::createVir(const std::string& composeAddr, const std::string& key)
{
    // The link is found by the search key, not by the device address. The same key may be
    // announced for serial and for network search; the serial link is then preferred.
    const std::optional<LinkId> uart = m_routes.keyLink(key, false);
    const std::optional<LinkId> net = m_routes.keyLink(key, true);
    if (!uart && !net) {
        m_log.log(FileLogger::Warn, "create virtual {}: no linked backend serves the key {}", __LINE__, composeAddr,
                  key);
        return;
    }
    writeToLink(uart ? *uart : *net, rtmsg::buildCreateVir(RtHeader(composeAddr)));
}

void LinkSenders::setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                                int receiverChannel, bool route)
{
    const kyv::aes67ptr stream = m_caches.stream(streamKey);
    // An unknown stream key ends the call with nothing sent and nothing logged.
    if (!stream)
        return;
    kyv::aes67_route_info info;
    info.is_route = route;
    info.s_ch = streamChannel;
    info.r_ch = receiverChannel;
    info.stream = stream;
    info.recv_addr = receiverAddr;
    // The receiver's link carries the command. The header is empty, so the receiver's address
    // travels in the route info.
    writeTo(receiverAddr, rtmsg::buildAES67Route(RtHeader(), info));
}

void LinkSenders::setLed(const std::string& composeAddr, bool on)
{
    writeTo(composeAddr, rtmsg::buildLed(RtHeader(composeAddr), on));
}

void LinkSenders::uartSearch(const std::string& key)
{
    // The false selects the serial keys; a key announced only for network search counts as
    // unserved here.
    const std::optional<LinkId> link = m_routes.keyLink(key, false);
    if (!link) {
        m_log.log(FileLogger::Warn, "uart search {}: no linked backend serves the key", __LINE__, key);
        return;
    }
    writeToLink(*link, rtmsg::buildUartSearch(RtHeader(), key));
}

void LinkSenders::netSearch(const std::string& key)
{
    const std::optional<LinkId> link = m_routes.keyLink(key, true);
    if (!link) {
        m_log.log(FileLogger::Warn, "net search {}: no linked backend serves the key", __LINE__, key);
        return;
    }
    writeToLink(*link, rtmsg::buildNetSearch(RtHeader(), key));
}

void LinkSenders::syncDevice(const std::string& baseAddr, const std::set<std::string>& targets)
{
    // One message goes to the base device's link and names the targets inside it; the targets' own
    // links are not looked up.
    writeTo(baseAddr, rtmsg::buildDeviceSync(baseAddr, targets));
}

void LinkSenders::useIp(const std::string& ip)
{
    // The address is kept for greet(), which sends it to links accepted later. An empty one still
    // goes to the present links but makes greet() send nothing.
    m_chosenIp = ip;
    const std::string text = rtmsg::buildUseIp(RtHeader(), ip);
    // The loop walks the route map itself, so no link may be removed from it while a write is
    // under way. Closed links are skipped by writeToLink().
    for (const auto& entry : m_routes.links())
        writeToLink(entry.first, text);
}
