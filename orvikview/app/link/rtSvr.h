// The GUI's end of the local link: accepts the backends, dispatches their reports into caches
// and signals, serves the caches to the pages and sends every operator command.
#pragma once

#include "common/FileLogger.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/kyv/aes67_ds.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_params.h"
#include "orvikview/app/link/LinkMetaTypes.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class LinkSocket;
class QTcpServer;

class rtSvr : public QObject
{
    Q_OBJECT

public:
    static constexpr uint16_t kDefaultPort = 6666;
    // No report of the system comes near this (a 512-tap FIR record is about 8 KiB): a bigger
    // link message is dropped unparsed.
    static constexpr std::size_t kMaxMessageBytes = 1024u * 1024u;
    // Distinct search keys of each kind (net, serial) one link may announce.
    static constexpr std::size_t kMaxKeysPerLink = 32;
    // One display frame. Meters reach their pages at most once per frame. A link that wakes the
    // GUI kBusyWakeups times within a frame is read once per frame instead (its meters go out in
    // the same wake-up), until it has been quiet for kQuietFrames frames: no message then waits
    // more than one frame, and a busy link costs a wake-up per frame, not one per message.
    static constexpr int kFrameMs = 33;
    static constexpr int kBusyWakeups = 3;
    static constexpr int kQuietFrames = 4;

    // --- construction ---
    // port: where start() listens on 127.0.0.1 (0 takes any free port, for tests).
    // logFolder: folder of the GUI's log file "Dornak.Log".
    explicit rtSvr(uint16_t port = kDefaultPort, std::string logFolder = "./logs");
    ~rtSvr() override;
    rtSvr(const rtSvr&) = delete;
    rtSvr& operator=(const rtSvr&) = delete;

    // Listens on 127.0.0.1; reports through onsigStart or onsigStartError. Called once.
    void start();
    // The port listened on once started, else 0.
    uint16_t serverPort() const;
    // The GUI's log file (the main window hands it to the widgets' log seam).
    FileLogger& logger() { return m_logger; }

    // --- connections (run from the server's and sockets' notifications) ---
    // Checks the peer before a byte of the link is read: only a live process of our own user is
    // served; any other link is closed at once.
    void onNewClient(LinkSocket* socket);
    // Reads what the link holds, hands its meters to the next frame and handles the rest in order.
    void dispatchMessages(LinkSocket* socket);
    // Reads what is left of the link and queues its loss behind its last message.
    void onClientDisconnected(LinkSocket* socket);
    // Connections open now; a lost one leaves the list.
    std::size_t linkCount() const;
    // A backend process the GUI started (its pid): a link from it counts as a backend's from its
    // first byte, so its loss raises "Core Broken" even if it never announced itself.
    void noteLaunchedBackend(int64_t pid);
    // Which devices' meters a page shows; the others are dropped as they arrive and when the
    // frame's meters go out. Unset: every device's.
    void setMeterFilter(std::function<bool(const std::string& composeAddr)> shown);
    // A connected link serves this device key now (a write to it would reach its backend).
    bool isServed(const std::string& composeAddr) const;

    // --- write path ---
    void writeTo(const std::string& composeAddr, const std::string& text);

    // --- channel senders, one device ---
    void setMute(RtHeader header, bool on);
    void setInv(RtHeader header, bool on);
    void setSolo(RtHeader header, bool on);
    void setGroupLink(RtHeader header, int group);
    void setFir(RtHeader header, const rtmsg::FirParam& fir);
    void setRoute(RtHeader header, const std::vector<float>& row);
    void setFeedback(RtHeader header, const rtmsg::FeedbackParam& fb);
    void setNoiseGate(RtHeader header, const rtmsg::NoiseGateParam& gate);
    void setSigGen(RtHeader header, const rtmsg::SigGenParam& gen);

    // --- channel senders for the device and its group friends (always one batch per link) ---
    // They leave the greatest target address in the caller's header (setPeq works on a copy).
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
    // Names and paths are the UTF-8 bytes of the text (qstringToStd).
    void renameDevice(const std::string& composeAddr, const std::string& name);
    void saveToFile(const std::string& composeAddr, const std::string& path);
    void importFile(const std::string& composeAddr, const std::string& path);
    void invokePreset(const std::string& composeAddr, int presetNo);
    // Preset numbers count from 1 (slot n-1 of the list); 0 or less is refused.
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
    // To every link; a backend that announces itself later gets the same address at once.
    void useIp(const std::string& ip);

    // --- getters (the last value received or sent, else the default) ---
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

signals:
    void onsigVoltage(std::string caddr, bool isin, int chaidx, bool drcFlag, uint8_t voltage);
    void onsigFileImportSucc(std::string caddr);
    void onsigPresetInvokeSucc(std::string caddr);
    void onsigPresetInvokeTimeout(std::string caddr, int oldpid, int newpid);
    void onsigPresetInvokeErr(std::string caddr, int oldpid, int newpid, std::string msg);
    void onsigHeartBeatTimeout(std::string name, std::string caddr);
    void onsigDeviceCheckTypeFailed(std::string name);
    void onsigCfgs(std::string ty1, std::string ty2);
    void onsigSupportUartKey(std::string key);
    void onsigSupportNetKey(std::string key);
    void onsigPhyHeader(kyv::devheader_ptr header);
    void onsigVirHeader(kyv::devheader_ptr header);
    void onsigAES67Dev(kyv::aes67ptr stream);
    void onsig_has_aes67routeinfo(kyv::aes67_route_info info);
    void onsigStartError(QString msg);
    void onsigStart();

private:
    // Links, queue, timers and the core with the caches: the codec stays out of this header.
    struct Impl;
    friend struct Impl;

    uint16_t m_port;
    QTcpServer* m_tcpServer = nullptr;
    bool m_closing = false;
    mutable FileLogger m_logger;
    std::unique_ptr<Impl> m_d;
};
