// What the backends reported and the GUI last sent, and the getters that read it back.
#include "orvikview/app/link/LinkCaches.h"

#include "common/RtFid.h"
#include "common/rtmsg.h"
#include "orvikview/app/link/LinkBounds.h"

#include <algorithm>
#include <exception>

namespace {

// Answers reads of device, stream and channel state from memory. Parameter, PEQ and preset entries
// are kept as payloads and parsed on each read, while a bypass is a plain byte. A missing entry
// quietly gives a fallback; one that does not parse gives the same fallback and a warning. Channel
// entries are found by keyOf(header, byte), where the byte is a parameter code, a PEQ band or a
// block code, each kind in its own map.
constexpr uint8_t code(RtFid f)
{
    return fidByte(f);
}

} // namespace

// ---------------------------------------------------------------- devices and streams

kyv::devheader_ptr LinkCaches::deviceHeader(const std::string& composeAddr) const
{
    // Uses find rather than operator[], so asking about an unknown address gives null and adds no
    // entry.
    auto it = m_devHeaders.find(composeAddr);
    return it == m_devHeaders.end() ? nullptr : it->second;
}

std::set<kyv::devheader_ptr> LinkCaches::devices() const
{
    std::set<kyv::devheader_ptr> out;
    for (const auto& entry : m_devHeaders)
        out.insert(entry.second);
    return out;
}

std::string LinkCaches::nameOf(const std::string& composeAddr) const
{
    const kyv::devheader_ptr header = deviceHeader(composeAddr);
    // An unknown device still gets a printable text containing its address, so callers need no
    // null check.
    return header ? header->name : composeAddr + " (unknown device)";
}

std::size_t LinkCaches::channelsOf(const std::string& composeAddr, bool input) const
{
    const kyv::devheader_ptr header = deviceHeader(composeAddr);
    // Without a header the real count is unknown, so the widest bound applies until one arrives.
    if (!header)
        return LinkBounds::kMaxChannels;
    const int32_t count = input ? header->ic : header->oc;
    // A reported -1 becomes 0 and 300 becomes 256. Without the lower bound, the cast to size_t
    // would turn a negative count into a huge one.
    return static_cast<std::size_t>(std::clamp<int64_t>(count, 0, int64_t(LinkBounds::kMaxChannels)));
}

kyv::aes67ptr LinkCaches::stream(const std::string& streamKey) const
{
    auto it = m_aes67Streams.find(streamKey);
    return it == m_aes67Streams.end() ? nullptr : it->second;
}

void LinkCaches::storeStream(const kyv::aes67ptr& stream)
{
    // The first report of a stream is stored even without a name. Later ones replace it only if
    // they carry a name, so a nameless report cannot wipe a known one. The pointer must not be
    // null.
    auto it = m_aes67Streams.find(stream->devaddr);
    if (it == m_aes67Streams.end())
        m_aes67Streams.emplace(stream->devaddr, stream);
    else if (!stream->devname.empty())
        it->second = stream;
}

std::size_t LinkCaches::cachedChannelEntries() const
{
    // Counts only the maps keyed by channel; presets, headers and streams are left out.
    return m_paramCache.size() + m_peqCache.size() + m_bypassCache.size();
}

// ---------------------------------------------------------------- getters

template <typename T, typename Read>
T LinkCaches::readParam(const RtHeader& header, uint8_t c, T fallback, Read read) const
{
    // T is spelled out by the callers because a fallback written as {} gives the compiler nothing
    // to deduce it from.
    auto it = m_paramCache.find(keyOf(header, c));
    if (it == m_paramCache.end())
        return fallback;
    try {
        return read(it->second);
    } catch (const std::exception& e) {
        // The bad entry stays in the cache, so each further read warns again until a new payload
        // replaces it.
        m_log.log(FileLogger::Warn, "{} cached code={} does not read: {}", __LINE__, header.composeAddr, int(c),
                  e.what());
        return fallback;
    }
}

bool LinkCaches::getMute(RtHeader header) const
{
    // A switch that was never reported reads as off, here and in the two getters below.
    return readParam<bool>(header, code(RtFid::Mute), false, rtmsg::parseSwitch);
}

bool LinkCaches::getInv(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Inv), false, rtmsg::parseSwitch);
}

bool LinkCaches::getSolo(RtHeader header) const
{
    return readParam<bool>(header, code(RtFid::Solo), false, rtmsg::parseSwitch);
}

float LinkCaches::getDb(RtHeader header) const
{
    // The fallback of 0 dB is unity gain, so an unreported channel reads as unchanged in level.
    return readParam<float>(header, code(RtFid::Gain), 0.0f, rtmsg::parseGain);
}

int LinkCaches::getGroupLink(RtHeader header) const
{
    return readParam<int>(header, code(RtFid::GroupLink), 0, rtmsg::parseGroupLink);
}

uint32_t LinkCaches::getDelay(RtHeader header) const
{
    return readParam<uint32_t>(header, code(RtFid::Delay), 0u, rtmsg::parseDelay);
}

rtmsg::HlpfParam LinkCaches::getHpf(RtHeader header) const
{
    // The same parser serves getLpf, so the cutoff is where the two fallbacks differ: 20 here,
    // 20000 there.
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20.0f;
    return readParam<rtmsg::HlpfParam>(header, code(RtFid::Hpf), fallback, rtmsg::parseHlpf);
}

rtmsg::HlpfParam LinkCaches::getLpf(RtHeader header) const
{
    // A low-pass that was never reported passes the whole band; at 20 Hz it would silence the
    // output as soon as only its type is edited.
    rtmsg::HlpfParam fallback;
    fallback.type = 18;
    fallback.cutoff = 20000.0f;
    return readParam<rtmsg::HlpfParam>(header, code(RtFid::Lpf), fallback, rtmsg::parseHlpf);
}

rtmsg::FirParam LinkCaches::getFir(RtHeader header) const
{
    return readParam<rtmsg::FirParam>(header, code(RtFid::Fir), rtmsg::FirParam(), rtmsg::parseFir);
}

std::vector<float> LinkCaches::getRoute(RtHeader header) const
{
    // An empty row means that no route was reported or that it did not parse, so callers must
    // check the size before indexing.
    return readParam<std::vector<float>>(header, code(RtFid::Route), {}, rtmsg::parseRoute);
}

rtmsg::DrcParam LinkCaches::getComp(RtHeader header) const
{
    // getComp, getLimit and getExpand share one record type and parser; only the code in the key
    // separates their entries.
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Comp), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam LinkCaches::getLimit(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Limit), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::DrcParam LinkCaches::getExpand(RtHeader header) const
{
    return readParam<rtmsg::DrcParam>(header, code(RtFid::Expand), rtmsg::DrcParam(), rtmsg::parseDrc);
}

rtmsg::FeedbackParam LinkCaches::getFeedback(RtHeader header) const
{
    // Only level departs from the record's own defaults; the other fields stay as FeedbackParam
    // initialises them.
    rtmsg::FeedbackParam fallback;
    fallback.level = 1;
    return readParam<rtmsg::FeedbackParam>(header, code(RtFid::Feedback), fallback, rtmsg::parseFeedback);
}

rtmsg::NoiseGateParam LinkCaches::getNoiseGate(RtHeader header) const
{
    // These values are returned for display or editing and are not written to the cache, so a
    // later read still finds nothing reported.
    rtmsg::NoiseGateParam fallback;
    fallback.threshold = -90.0f;
    fallback.open = 0;
    fallback.close = 0;
    return readParam<rtmsg::NoiseGateParam>(header, code(RtFid::NoiseGate), fallback, rtmsg::parseNoiseGate);
}

rtmsg::SigGenParam LinkCaches::getSigGen(RtHeader header) const
{
    rtmsg::SigGenParam fallback;
    fallback.type = 1;
    fallback.freq = 20;
    fallback.level = -60.0f;
    return readParam<rtmsg::SigGenParam>(header, code(RtFid::SigGen), fallback, rtmsg::parseSigGen);
}

rtmsg::PeqParam LinkCaches::getPeq(RtHeader header, int eqid) const
{
    // The band takes the one-byte slot of the key. Unchecked, 256 would wrap to 0 and return band
    // 0's settings as if they were its own.
    if (eqid < 0 || eqid > 255)
        return rtmsg::PeqParam();
    // Bands have their own map, so band 3 cannot be mistaken for the parameter whose code is 3.
    auto it = m_peqCache.find(keyOf(header, static_cast<uint8_t>(eqid)));
    if (it == m_peqCache.end())
        return rtmsg::PeqParam();
    try {
        return rtmsg::parsePeq(it->second);
    } catch (const std::exception& e) {
        m_log.log(FileLogger::Warn, "{} cached PEQ band {} does not read: {}", __LINE__, header.composeAddr, eqid,
                  e.what());
        return rtmsg::PeqParam();
    }
}

uint8_t LinkCaches::getBypass(RtHeader header, uint8_t blockCode) const
{
    // blockCode names the processing block whose bypass is wanted. The value is stored as a byte,
    // so there is nothing to parse, and an unreported one reads as 0.
    auto it = m_bypassCache.find(keyOf(header, blockCode));
    return it == m_bypassCache.end() ? 0 : it->second;
}

std::vector<std::string> LinkCaches::getPresetList(const std::string& composeAddr) const
{
    // Presets belong to the whole device, so the address alone is the key. An empty result can
    // mean never reported or unreadable; only the second leaves a warning.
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
