// What the backends reported and the GUI last sent: the device headers and streams, the last
// message of every channel parameter, PEQ band and bypass flag, the preset lists, and the
// getters that read them back (a default for whatever was never filled or does not read).
#pragma once

#include "common/FileLogger.h"
#include "common/RtHeader.h"
#include "common/kyv/aes67_ds.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_params.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class LinkCaches
{
public:
    using json = rtmsg::json;

    explicit LinkCaches(FileLogger& log) : m_log(log) {}
    LinkCaches(const LinkCaches&) = delete;
    LinkCaches& operator=(const LinkCaches&) = delete;

    // --- devices and streams ---
    kyv::devheader_ptr deviceHeader(const std::string& composeAddr) const;
    std::set<kyv::devheader_ptr> devices() const;
    void storeHeader(const std::string& composeAddr, const kyv::devheader_ptr& header)
    {
        m_devHeaders[composeAddr] = header;
    }
    // The device's name for a log line, or the address of an unknown one.
    std::string nameOf(const std::string& composeAddr) const;
    // The channels of one side of the device (its header's counts, else LinkBounds::kMaxChannels).
    std::size_t channelsOf(const std::string& composeAddr, bool input) const;
    kyv::aes67ptr stream(const std::string& streamKey) const;
    // A known stream keeps its record unless the report names it.
    void storeStream(const kyv::aes67ptr& stream);
    void forgetStream(const std::string& streamKey) { m_aes67Streams.erase(streamKey); }
    std::size_t streamCount() const { return m_aes67Streams.size(); }

    // --- channel caches: the whole message, as received or sent ---
    void storeParam(const RtHeader& header, uint8_t code, json msg)
    {
        m_paramCache[keyOf(header, code)] = std::move(msg);
    }
    void storePeq(const RtHeader& header, uint8_t eqid, json msg) { m_peqCache[keyOf(header, eqid)] = std::move(msg); }
    void storeBypass(const RtHeader& header, uint8_t blockCode, bool on)
    {
        m_bypassCache[keyOf(header, blockCode)] = on ? 1 : 0;
    }
    void storePresetList(const std::string& composeAddr, json msg) { m_presetCache[composeAddr] = std::move(msg); }
    // Cached channel messages (parameters, PEQ bands, bypass flags) of every device.
    std::size_t cachedChannelEntries() const;

    // --- getters ---
    bool getMute(RtHeader header) const;
    bool getInv(RtHeader header) const;
    bool getSolo(RtHeader header) const;
    float getDb(RtHeader header) const;
    int getGroupLink(RtHeader header) const;
    uint32_t getDelay(RtHeader header) const;
    rtmsg::HlpfParam getHpf(RtHeader header) const;
    rtmsg::HlpfParam getLpf(RtHeader header) const;
    rtmsg::FirParam getFir(RtHeader header) const;
    std::vector<float> getRoute(RtHeader header) const;
    rtmsg::DrcParam getComp(RtHeader header) const;
    rtmsg::DrcParam getLimit(RtHeader header) const;
    rtmsg::DrcParam getExpand(RtHeader header) const;
    rtmsg::FeedbackParam getFeedback(RtHeader header) const;
    rtmsg::NoiseGateParam getNoiseGate(RtHeader header) const;
    rtmsg::SigGenParam getSigGen(RtHeader header) const;
    rtmsg::PeqParam getPeq(RtHeader header, int eqid) const;
    uint8_t getBypass(RtHeader header, uint8_t blockCode) const;
    std::vector<std::string> getPresetList(const std::string& composeAddr) const;

private:
    // Channel caches: device address, side, channel, then command code / band / block code.
    using ChannelKey = std::tuple<std::string, uint8_t, int32_t, uint8_t>;

    static ChannelKey keyOf(const RtHeader& header, uint8_t last)
    {
        return ChannelKey(header.composeAddr, header.dir, header.index, last);
    }
    template <typename T, typename Read>
    T readParam(const RtHeader& header, uint8_t code, T fallback, Read read) const;

    // --- state ---
    FileLogger& m_log;
    std::unordered_map<std::string, kyv::devheader_ptr> m_devHeaders;
    std::unordered_map<std::string, kyv::aes67ptr> m_aes67Streams;
    std::map<ChannelKey, uint8_t> m_bypassCache;
    std::map<ChannelKey, json> m_paramCache;
    std::map<ChannelKey, json> m_peqCache;
    std::unordered_map<std::string, json> m_presetCache;
};
