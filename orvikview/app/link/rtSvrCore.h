// What the backend server knows and does apart from sockets and Qt: which links are backends',
// the device registry and caches, the handling of every reported code, the command senders and
// the meters waiting for the next frame. rtSvr feeds it messages and turns its events into signals.
#pragma once

#include "common/FileLogger.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_params.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

class rtSvrCore
{
public:
    using LinkId = uint64_t;
    using json = rtmsg::json;

    // What a report of the system can hold; more is refused with a log line.
    static constexpr std::size_t kMaxChannels = 256;       // per side of a device no header describes
    static constexpr std::size_t kMaxDevicesPerLink = 4096; // devices and streams one link may report
    static constexpr std::size_t kMaxAddressBytes = 256;    // a device address ("ty1/ty2/addr")
    static constexpr std::size_t kMaxKeysPerLink = 32;      // distinct search keys of each kind

    // What the core tells its owner, in the order it happens.
    class Events
    {
    public:
        virtual ~Events() = default;
        // The signals of the server (declared in rtSvr.h).
        virtual void voltage(const std::string& caddr, bool isin, int chaidx, bool drcFlag, uint8_t voltage) = 0;
        virtual void fileImportSucc(const std::string& caddr) = 0;
        virtual void presetInvokeSucc(const std::string& caddr) = 0;
        virtual void presetInvokeTimeout(const std::string& caddr, int oldpid, int newpid) = 0;
        virtual void presetInvokeErr(const std::string& caddr, int oldpid, int newpid, const std::string& msg) = 0;
        virtual void heartBeatTimeout(const std::string& name, const std::string& caddr) = 0;
        virtual void deviceCheckTypeFailed(const std::string& name) = 0;
        virtual void cfgs(const std::string& ty1, const std::string& ty2) = 0;
        virtual void supportUartKey(const std::string& key) = 0;
        virtual void supportNetKey(const std::string& key) = 0;
        virtual void phyHeader(const kyv::devheader_ptr& header) = 0;
        virtual void virHeader(const kyv::devheader_ptr& header) = 0;
        virtual void aes67Dev(const kyv::aes67ptr& stream) = 0;
        virtual void aes67Route(const kyv::aes67_route_info& info) = 0;
        // The write path: the link takes the text whole, or it is closed.
        virtual bool isOpen(LinkId link) const = 0;
        virtual void write(LinkId link, const std::string& text) = 0;
    };

    // --- construction ---
    rtSvrCore(FileLogger& log, Events& events);
    ~rtSvrCore();
    rtSvrCore(const rtSvrCore&) = delete;
    rtSvrCore& operator=(const rtSvrCore&) = delete;

    // --- links ---
    // A link passed the peer check. launched: its peer is a process the GUI started, so it is a
    // backend's from its first byte. A card already chosen is sent to it at once.
    void addLink(LinkId link, uint16_t peerPort, bool launched);
    // The link dropped: its devices go offline (one heartbeat event each) and it leaves every
    // table. True when it was a backend's (announced, launched or brael's), whose loss breaks the core.
    bool removeLink(LinkId link);
    std::size_t linkCount() const { return m_links.size(); }
    bool hasLink(LinkId link) const { return m_links.count(link) != 0; }
    uint16_t peerPortOf(LinkId link) const;
    // Handles one message of the link. A payload that does not read throws (the caller logs and
    // drops it); nothing is changed by a refused message.
    void handle(LinkId link, const RtHeader& header, const json& msg);
    // A meter message read straight from its text (rtmsg::readMeterFrame): as handle() of it.
    void handleMeters(LinkId link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries);
    // A connected link serves this device key now.
    bool isServed(const std::string& composeAddr) const;

    // --- meters ---
    // Which devices' meters are shown; the others are dropped on arrival and when the frame's
    // meters go out. Unset: every device's.
    void setMeterFilter(std::function<bool(const std::string& composeAddr)> shown);
    bool metersPending() const { return !m_meters.empty(); }
    // Emits the newest value of every channel that reported since the last flush, inputs then
    // outputs, channels ascending, devices in address order.
    void flushMeters();

    // --- write path ---
    void writeTo(const std::string& composeAddr, const std::string& text);

    // --- channel senders ---
    void setMute(RtHeader header, bool on);
    void setInv(RtHeader header, bool on);
    void setSolo(RtHeader header, bool on);
    void setGroupLink(RtHeader header, int group);
    void setFir(RtHeader header, const rtmsg::FirParam& fir);
    void setRoute(RtHeader header, const std::vector<float>& row);
    void setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb);
    void setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate);
    void setSigGen(RtHeader header, const rtmsg::SigGenParam& gen);
    void setDb(RtHeader& header, float db, const std::set<std::string>& friends);
    void setDelay(RtHeader& header, uint32_t delay, const std::set<std::string>& friends);
    void setPeq(RtHeader header, const rtmsg::PeqParam& peq, const std::set<std::string>& friends);
    void setHpf(RtHeader& header, const rtmsg::HlpfParam& hpf, const std::set<std::string>& friends);
    void setLpf(RtHeader& header, const rtmsg::HlpfParam& lpf, const std::set<std::string>& friends);
    void setComp(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends);
    void setLimit(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends);
    void setExpand(RtHeader& header, const rtmsg::DrcParam& drc, const std::set<std::string>& friends);

    // --- other senders ---
    void setBypass(RtHeader header, uint8_t blockCode, bool on);
    void renameDevice(const std::string& composeAddr, const std::string& name);
    void saveToFile(const std::string& composeAddr, const std::string& path);
    void importFile(const std::string& composeAddr, const std::string& path);
    void invokePreset(const std::string& composeAddr, int presetNo);
    void removePreset(const std::string& composeAddr, int presetNo);
    void renamePreset(const std::string& composeAddr, int presetNo, const std::string& name);
    void savePreset(const std::string& composeAddr, int presetNo);
    void saveAsPreset(const std::string& composeAddr, int sourceNo, int destNo);
    void createVir(const std::string& composeAddr, const std::string& key);
    void setAES67Route(const std::string& streamKey, const std::string& receiverAddr, int streamChannel,
                       int receiverChannel, bool route);
    void setLed(const std::string& composeAddr, bool on);
    void uartSearch(const std::string& key);
    void netSearch(const std::string& key);
    void syncDevice(const std::string& baseAddr, const std::set<std::string>& targets);
    void useIp(const std::string& ip);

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
    kyv::devheader_ptr deviceHeader(const std::string& composeAddr) const;
    std::set<kyv::devheader_ptr> devices() const;
    std::size_t streamCount() const { return m_aes67Streams.size(); }
    // Cached channel messages (parameters, PEQ bands, bypass flags) of every device.
    std::size_t cachedChannelEntries() const;

private:
    // Channel caches: device address, side, channel, then command code / band / block code.
    using ChannelKey = std::tuple<std::string, uint8_t, int32_t, uint8_t>;

    struct Link {
        uint16_t peerPort = 0;
        bool launched = false;   // its peer is a process the GUI started
        bool announced = false;  // sent BindCfgs
        bool streamFirst = false; // its first message was a stream report: brael
        bool spoke = false;      // any message handled yet
        std::set<std::string> devices; // addresses it reported something of
        std::set<std::string> netKeys, uartKeys; // the search keys it announced, at most kMaxKeysPerLink each
        std::list<std::string> streams; // stream keys it reported, the least recent first
        std::unordered_map<std::string, std::list<std::string>::iterator> streamAt;
        std::size_t refusedDevices = 0;
        std::size_t refusedChannels = 0;
        std::size_t evictedStreams = 0;

        bool isBackend() const { return launched || announced || streamFirst; }
    };

    // The newest meter values of one device since the last flush.
    struct MeterSlot {
        bool set = false;
        bool drc = false;
        uint8_t voltage = 0;
    };
    struct PendingMeters {
        std::vector<MeterSlot> in;
        std::vector<MeterSlot> out;
    };

    using Handler = void (rtSvrCore::*)(LinkId, Link&, const RtHeader&, const json&);
    struct Slot {
        RtFid code;
        Handler handler;
    };
    static const Slot g_slots[];

    static ChannelKey keyOf(const RtHeader& header, uint8_t last)
    {
        return ChannelKey(header.composeAddr, header.dir, header.index, last);
    }
    std::string nameOf(const std::string& composeAddr) const;
    // The link of an arriving message, noting what its first message tells; null when the link
    // is gone or the message's address is past its bound (logged).
    Link* arrival(LinkId id, const RtHeader& header);
    void takeMeters(Link& link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries);

    // --- bounds of what a link reports ---
    // The link may report this device: known to it already, or within its bound. Logs a refusal.
    bool admitDevice(Link& link, const std::string& composeAddr);
    // The channel lies within the device's side (its header's counts, else kMaxChannels).
    std::size_t channelsOf(const std::string& composeAddr, bool input) const;
    bool admitChannel(Link& link, const RtHeader& header, uint8_t dir, int64_t index);
    // Logs the first refusal and then at every doubling, so a flood costs few lines.
    void logRefusal(std::size_t& count, const std::string& text, uint16_t peerPort);

    // --- handlers, one per reported code (see g_slots) ---
    // The keys of one announcement that the link may still add (known ones and new ones up to
    // the bound); the excess is refused with one log line.
    std::vector<std::string> admitKeys(Link& link, const json& msg, bool net);
    void onUartKeys(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onNetKeys(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onBindCfgs(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onOnline(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onPhyHeader(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onVirHeader(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onAES67Dev(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onAES67Route(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onInvokeSucc(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onInvokeTimeout(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onInvokeErr(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onHeartBeatTimeout(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onCheckTypeFailed(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onFileImportSucc(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onVoltage(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onPresetList(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onPeq(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onBypass(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onParameter(LinkId id, Link& link, const RtHeader& header, const json& msg);

    // --- write path ---
    void writeToLink(LinkId link, const std::string& text);
    void cacheParam(const RtHeader& header, uint8_t code, const std::string& text);
    template <typename Build>
    void sendSingle(RtHeader header, uint8_t code, Build build);
    // Builds one message per target (caches it through `store`) and writes one batch per link.
    template <typename Build, typename Store>
    void sendBatch(RtHeader& header, uint8_t code, const std::set<std::string>& friends, Build build, Store store,
                   bool logSetDb = false);
    template <typename Build>
    void sendParamBatch(RtHeader& header, uint8_t code, const std::set<std::string>& friends, Build build,
                        bool logSetDb = false);
    // The edited preset list as the device's cached list message (never sent).
    void storePresetList(const std::string& composeAddr, const std::vector<std::string>& names);

    // --- read path ---
    const json* findParam(const RtHeader& header, uint8_t code) const;
    template <typename T, typename Read>
    T readParam(const RtHeader& header, uint8_t code, T fallback, Read read) const;

    // --- state ---
    FileLogger& m_log;
    Events& m_events;
    std::map<LinkId, Link> m_links;
    std::map<std::string, LinkId> m_uartKeyLinks;
    std::map<std::string, LinkId> m_netKeyLinks;
    std::unordered_map<std::string, kyv::devheader_ptr> m_devHeaders;
    std::unordered_map<std::string, LinkId> m_devLinks;
    std::unordered_map<std::string, kyv::aes67ptr> m_aes67Streams;
    std::map<ChannelKey, uint8_t> m_bypassCache;
    std::map<ChannelKey, json> m_paramCache;
    std::map<ChannelKey, json> m_peqCache;
    std::unordered_map<std::string, json> m_presetCache;
    std::string m_chosenIp; // the card of the last useIp, for links accepted later

    std::function<bool(const std::string&)> m_meterShown;
    std::map<std::string, PendingMeters> m_meters;
};
