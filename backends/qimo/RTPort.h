// Backend end of the local link: connects to the GUI, cuts the stream into messages and hands
// every command to a virtual handler; also the session's log and its poll hold-off clock.
#pragma once

#include "backends/qimo/LinkEndpoint.h"
#include "backends/qimo/Pacer.h"
#include "backends/qimo/PortContext.h"
#include "backends/qimo/PortManager.h"
#include "backends/qimo/Stopwatch.h"
#include "common/FileLogger.h"
#include "common/LinkReceiver.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace qimo {
class _Tcp_c_helper;
}

// Every socket step of the link is a task on the one worker of the link's port, so all handlers
// run there, one at a time, never during a write. RTPort starts no thread of its own.
class RTPort
{
public:
    // --- construction ---
    // Opens the log (when logName is not empty) and the link's TCP port; does not connect yet.
    // The pacer gives the hold-off's clock and the sessions' pauses (null: the steady one).
    explicit RTPort(const std::string& logName, const qimo::LinkEndpoint& endpoint = qimo::LinkEndpoint{},
                    PortManager& ports = PortManager::instance(), const std::string& logFolder = "./logs",
                    std::shared_ptr<qimo::Pacer> pacer = nullptr);
    // Ends the link and waits until none of its tasks runs any more.
    virtual ~RTPort();

    RTPort(const RTPort&) = delete;
    RTPort& operator=(const RTPort&) = delete;

    // Queues the first connection attempt. Called by the most-derived object (or main) once it
    // is fully built, so no handler ever runs on a half-built session. Only the first call acts.
    void start();

    // --- link ---
    // Queues one write of the text, followed by a pause of gapMs; nothing once the link is down.
    void send(const std::string& text, int gapMs);
    // Clears the link flag: nothing more is queued (callable from a handler).
    void stop();
    // Stops the link for good and waits until its worker has let go of this object.
    void closeLink();
    // Ends everything that runs on this session and waits for the running step; qimo::SessionOwner
    // calls it before destroying the session. A session that starts more work extends it.
    virtual void shutdown() { closeLink(); }
    bool isLinkActive() const { return m_linkActive.load() != 0; }
    const std::shared_ptr<qimo::PortContext>& linkPort() const { return m_link; }
    const qimo::LinkEndpoint& endpoint() const { return m_endpoint; }

    // --- poll hold-off ---
    // Holds level polling off for that many milliseconds from now (on the pacer's clock).
    void deferPoll(double milliseconds);
    // True once the hold-off has run out; the caller holds pollMutex().
    bool holdOffExpired() const;
    std::mutex& pollMutex() { return m_pollMutex; }
    qimo::Pacer& pacer() const { return *m_pacer; }
    // Seconds since the stopwatch's start on the steady clock.
    static double elapsedSeconds(const qimo::Stopwatch& watch);

    // --- files ---
    // Replaces the file through a temporary beside it; the old file stays on failure (logged).
    bool writeBinaryFile(const std::string& path, const std::string& bytes);
    // out = count bytes from the start of the file, zero-filled past its end. Returns the bytes
    // really read, or -1 (out untouched, logged) when the file does not open.
    long long readBinaryFile(const std::string& path, std::string& out, std::size_t count);

    FileLogger& logger() { return m_logger; }

    // --- handlers (each takes the whole message; the defaults print their own name) ---
    virtual void onDisConnectted();
    virtual void onConnectted();
    virtual void onReadUseIp(const nlohmann::json& msg);
    virtual void onReadNetSearch(const nlohmann::json& msg);
    virtual void onReadUartSearch(const nlohmann::json& msg);
    virtual void onReadDeviceRename(const nlohmann::json& msg);
    virtual void onReadCreateVir(const nlohmann::json& msg);
    virtual void onReadFileSave(const nlohmann::json& msg);
    virtual void onReadFileImport(const nlohmann::json& msg);
    virtual void onReadPresetSave(const nlohmann::json& msg);
    virtual void onReadPresetSaveAs(const nlohmann::json& msg);
    virtual void onReadPresetRename(const nlohmann::json& msg);
    virtual void onReadPresetRemove(const nlohmann::json& msg);
    virtual void onReadPresetInvoke(const nlohmann::json& msg);
    virtual void onReadMute(const nlohmann::json& msg);
    virtual void onReadSolo(const nlohmann::json& msg);
    virtual void onReadInv(const nlohmann::json& msg);
    virtual void onReadGain(const nlohmann::json& msg);
    virtual void onReadDelay(const nlohmann::json& msg);
    virtual void onReadGroupLink(const nlohmann::json& msg);
    virtual void onReadComp(const nlohmann::json& msg);
    virtual void onReadLimit(const nlohmann::json& msg);
    virtual void onReadRoute(const nlohmann::json& msg);
    virtual void onReadHpf(const nlohmann::json& msg);
    virtual void onReadLpf(const nlohmann::json& msg);
    virtual void onReadScenePeq(const nlohmann::json& msg);
    virtual void onReadPeq(const nlohmann::json& msg);
    virtual void onReadExpand(const nlohmann::json& msg);
    virtual void onReadFeedback(const nlohmann::json& msg);
    virtual void onReadNoiseGate(const nlohmann::json& msg);
    virtual void onReadSigGen(const nlohmann::json& msg);
    virtual void onReadFir(const nlohmann::json& msg);
    virtual void onReadBypass(const nlohmann::json& msg);
    virtual void onReadAES67Route(const nlohmann::json& msg);
    virtual void onReadDeviceSync(const nlohmann::json& msg);
    virtual void onReadLed(const nlohmann::json& msg);

    // Longest connect back-off: retries start near 100 microseconds and double up to this.
    static constexpr std::chrono::microseconds kMaxConnectBackoff{200000};
    // Longest sleep of an idle link's read between looks at the link (bytes, a queued write, a
    // stop and a removal of the port all end it sooner).
    static constexpr int kIdleReadWaitMs = 1000;
    // No level poll in the first second of a session.
    static constexpr int64_t kFirstHoldOffNs = 1000000000;
    // How long a connected server may take to accept before the same-user check gives up.
    static constexpr double kPeerCheckLimit = 30.0;

private:
    void postConnect();
    void postRead();
    void connectTask();
    void checkPeerTask();
    void readTask();
    void writeTask(const std::string& text, int gapMs);
    void handleReceived(const std::string& chunk);
    void dispatch(uint8_t code, const nlohmann::json& msg);
    void dispatchSyncPack(const nlohmann::json& msg);
    void linkLost();

    // --- state ---
    std::atomic<uint8_t> m_linkActive{1};
    std::shared_ptr<qimo::PortContext> m_link;
    FileLogger m_logger;
    const std::shared_ptr<qimo::Pacer> m_pacer;
    mutable std::mutex m_pollMutex;
    // The hold-off: its start on the pacer's clock and its length; under m_pollMutex.
    int64_t m_holdOffStartNs = 0;
    int64_t m_holdOffNs = 0;

    PortManager& m_ports;
    qimo::LinkEndpoint m_endpoint;
    qimo::_Tcp_c_helper* m_tcp = nullptr; // the link port's helper
    std::atomic<bool> m_started{false};
    // Connect retries, on the link's worker only.
    std::chrono::microseconds m_connectBackoff{100};
    int32_t m_lastConnectCode = 0;
    // Same-user check of the server after the connect, on the link's worker only.
    qimo::Stopwatch m_peerCheck;
    std::chrono::microseconds m_peerBackoff{1000};
    // Cuts the stream into messages, with header-error recovery and a buffer cap; worker only.
    rtmsg::LinkReceiver m_receiver;
};
