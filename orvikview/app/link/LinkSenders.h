// Every command the GUI sends: builds the message, records what it sends in the caches and
// writes it to the link that serves the device (the group-shared settings as one batch per
// link), or to the link that announced the search key, or to every link.
#pragma once

#include "common/FileLogger.h"
#include "common/RtHeader.h"
#include "common/rtmsg_params.h"
#include "orvikview/app/link/LinkCaches.h"
#include "orvikview/app/link/LinkEvents.h"
#include "orvikview/app/link/LinkRoutes.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class LinkSenders
{
public:
    using LinkId = LinkEvents::LinkId;

    LinkSenders(FileLogger& log, LinkEvents& events, const LinkRoutes& routes, LinkCaches& caches)
        : m_log(log), m_events(events), m_routes(routes), m_caches(caches)
    {
    }
    LinkSenders(const LinkSenders&) = delete;
    LinkSenders& operator=(const LinkSenders&) = delete;

    // --- write path ---
    void writeTo(const std::string& composeAddr, const std::string& text);
    // A link that is closing but not yet handled as lost takes nothing.
    void writeToLink(LinkId link, const std::string& text);
    // A backend started (or restarted) after the operator chose a card must search on it too.
    void greet(LinkId link);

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

private:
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

    // --- state ---
    FileLogger& m_log;
    LinkEvents& m_events;
    const LinkRoutes& m_routes;
    LinkCaches& m_caches;
    std::string m_chosenIp; // the card of the last useIp, for links accepted later
};
