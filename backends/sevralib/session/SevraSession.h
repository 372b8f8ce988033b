// Frame both sevra device sessions share: link announcements, run loop, level polls, heartbeat,
// device send tasks and the discovery request with its collection window.
#pragma once

#include "backends/sevralib/commands/CommandSession.h"
#include "backends/sevralib/commands/SessionCommands.h"
#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/qimo/DetachedThreads.h"
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/GenericDevice.h"
#include "backends/qimo/LoopWait.h"
#include "backends/qimo/PortContext.h"
#include "backends/qimo/RTPort.h"
#include "backends/qimo/SessionTasks.h"
#include "backends/sevralib/model/ModelDescriptor.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "backends/sevralib/tq/TqReplies.h"
#include "common/rtmsg_params.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sevra {

class SevraSession : public RTPort, public commands::CommandSession
{
public:
    // Model-independent view of one device, taken by the frame's tasks.
    struct DeviceView {
        bool found = false;
        bool isVirtual = false;
        bool hasScene = false;
        std::string ip;
        std::string name;
        qimo::PortPtr ctx;
        qimo::PortPtr tcpCtx;
    };

    // Bytes received from each sender during one discovery window, keyed by sender address.
    using Collection = std::map<std::string, std::string>;

    // Per run-loop tick: whether a port was in use when the tick first looked at it, so the
    // polls that this tick posts do not hide the port from the rest of the tick.
    class TickPorts
    {
    public:
        bool busy(const qimo::PortPtr& ctx);

    private:
        std::map<const qimo::PortContext*, bool> m_seen;
    };

    static constexpr uint16_t kDevicePort = 8999;
    // A discovery window keeps the replies of at most this many senders, each up to this many
    // bytes (a unit's reply has a few hundred); the rest is counted and logged.
    static constexpr std::size_t kMaxDiscoverySenders = 512;
    static constexpr std::size_t kMaxDiscoveryBytes = 16 * 1024;
    static constexpr int kMissLimit = 30;

    // --- construction ---
    // The frame of a session of the model (its words, port, texts; a constant of model/).
    SevraSession(const ModelDescriptor& model, const SessionOptions& options);
    // Shuts down when the owner did not (only the base part is left to protect by then).
    ~SevraSession() override;

    // Ends the link, the session's threads and its ports' work on it; only the first call acts.
    void shutdown() override;

    // --- run loop (the thread that main starts) ---
    // Returns once the link has dropped, or at once when the link's port could not be made.
    // Between its ticks it sleeps until the next one is due, work is posted or the session ends.
    void run();
    // Runs the task on the loop's thread at its next wake (at once when it is waiting); false
    // once the session has ended.
    bool postToLoop(std::function<void()> task);
    // One tick's level polls: one task per polled device whose port is free.
    void pollDevices(TickPorts& ports);

    // --- device traffic ---
    // Queues one datagram to a device that has a scene and a port; anything else gets nothing.
    void sendCommand(const std::string& path, const std::string& text, int port, int pauseMs) override;
    // Models without a TCP link to their units log the request and drop it.
    void sendTcpCommand(const std::string& path, const std::string& text, int pauseMs) override;
    // One level poll of one device (a task of the device's UDP port).
    void pollLevels(const qimo::PortPtr& ctx, const std::string& path, const std::string& ip);
    // Counts one missed poll; past the limit the device goes offline.
    void checkHeartbeat(const qimo::PortPtr& ctx, const std::string& path);
    // Opens (or reuses) the session's UDP port on the chosen address and queues one search.
    void openNetPort();
    // The GUI now shows the device as offline (see keys::kLostInGui).
    void markLostInGui(const std::string& path) override;

    // --- the rest of what the GUI commands use (the link's own operations) ---
    FileLogger& logger() override { return RTPort::logger(); }
    void send(const std::string& text, int gapMs) override { RTPort::send(text, gapMs); }
    void deferPoll(double milliseconds) override { RTPort::deferPoll(milliseconds); }
    void pause(int ms, std::string_view after) override { pacer().pause(ms, after); }
    long long readBinaryFile(const std::string& path, std::string& out, std::size_t count) override
    {
        return RTPort::readBinaryFile(path, out, count);
    }
    bool writeBinaryFile(const std::string& path, const std::string& bytes) override
    {
        return RTPort::writeBinaryFile(path, bytes);
    }

    // --- state, for the program and the tests ---
    bool isRunning() const { return m_running.load() != 0; }
    bool isSearching() const { return m_searching.load() != 0; }
    std::string useIp() const override;
    std::set<std::string> polledDevices() const;
    const ModelDescriptor& model() const { return m_model; }
    const SessionOptions& options() const { return m_options; }
    // Waits for the threads the session started without joining them.
    void waitDetached() { m_detached.waitAll(); }

    // --- link handlers ---
    void onConnectted() override;
    void onDisConnectted() override;
    void onReadUseIp(const nlohmann::json& msg) override;
    void onReadNetSearch(const nlohmann::json& msg) override;

protected:
    // The device as this session's model sees it.
    virtual DeviceView view(const std::string& path) const = 0;
    // The meter entries of one decoded level reply; nullopt when the reply is too short.
    virtual std::optional<std::vector<rtmsg::MeterEntry>>
    meterEntries(const std::vector<ProcValue<int32_t>>& levels) const = 0;
    // One search on the session's UDP port; runs with `searching` and the port's `inUse` set.
    virtual void discoveryTask(const qimo::PortPtr& ctx) = 0;
    // After the polls of a tick whose `busy` was clear (the TQ61W LED keep-alive).
    virtual void afterPolls(TickPorts&) {}
    // False while a tick would do nothing at all (no device to poll): the loop then sleeps until
    // wakeLoop, off the ticks' grid.
    virtual bool hasTickWork() const;
    // Tells a sleeping loop that a tick has work again.
    void wakeLoop();
    // The device went offline; its "ctx" is gone already.
    virtual void onDeviceLost(const std::string&, qimo::GenericDevice&) {}

    // The view of a device whose "head" holds a shared Head record; the scene is only looked for.
    template <typename Head>
    static DeviceView viewOf(const std::string& path, bool withTcp);

    // Sends the discovery request to every target and collects the replies for one second.
    Collection collectDiscovery(const qimo::PortPtr& ctx);
    // A discovery reply the check refused: one whose head did not decode is logged, the others
    // (another model, another subnet, an echo) are passed over without a line.
    void noteRefusedReply(const std::string& senderIp, int32_t code, const std::string& text);
    // The device is registered and online: it is polled from now on.
    void markOnline(const std::string& path);
    // A device that discovery treats as known (its "ctx" is set and the GUI still has it).
    static bool isKnown(const qimo::GenericDevice& device);
    // Posts a send task to a port the session uses; busy and the port's inUse are set around it.
    void postSend(const qimo::PortPtr& ctx, const std::string& ip, const std::string& text, int port, int pauseMs);
    // The one way the session queues work on a port: the port is remembered (shutdown removes it
    // and waits for it), the task never starts once the session has begun to shut down, and an
    // exception is logged under `what`. False when the task was dropped (no port, shut down).
    bool postTask(const qimo::PortPtr& ctx, std::string what, std::function<void()> fn);
    // The session's ports and tasks; track() remembers a port handed on without a task.
    qimo::SessionTasks& tasks() { return m_tasks; }
    // What the shared GUI commands start: port tasks through postTask, threads the session waits for.
    commands::SessionHooks commandHooks();
    qimo::DetachedThreads& detached() { return m_detached; }

    template <typename... Args>
    void logAt(int level, int line, std::string_view format, const Args&... args)
    {
        logger().log(level, format, line, args...);
    }

    // Runs fn; an exception is logged at ERROR with the context text instead of reaching a worker.
    template <typename F>
    void guarded(const char* what, F&& fn) noexcept
    {
        try {
            fn();
        } catch (const std::exception& e) {
            logGuardFailure(what, e.what());
        } catch (...) {
            logGuardFailure(what, "unknown exception");
        }
    }

private:
    void logGuardFailure(const char* what, const char* reason) noexcept;
    void sendCommandTask(const qimo::PortPtr& ctx, const std::string& ip, const std::string& text, int port,
                         int pauseMs);
    void reportLevels(const std::string& path, const std::vector<rtmsg::MeterEntry>& entries);

    // --- state ---
    std::atomic<bool> m_shutDown{false};
    std::atomic<uint8_t> m_running{1};
    qimo::LoopWait m_loopWait; // the run loop's sleep between ticks
    std::atomic<uint8_t> m_busy{0};
    std::atomic<uint8_t> m_searching{0};
    mutable std::mutex m_useIpMutex; // the link's worker writes it, the discovery task reads it
    std::string m_useIp;
    mutable std::mutex m_deviceSetMutex;
    std::set<std::string> m_deviceSet;

    const ModelDescriptor& m_model;
    const SessionOptions m_options;
    // Devices with a level poll queued or running: at most one each, so silent units cannot
    // pile polls up on the port.
    std::mutex m_inFlightMutex;
    std::set<std::string> m_pollsInFlight;
    qimo::DetachedThreads m_detached;
    // Last: its tasks use everything above, and it ends them before any of it goes.
    qimo::SessionTasks m_tasks;
};

template <typename Head>
SevraSession::DeviceView SevraSession::viewOf(const std::string& path, bool withTcp)
{
    DeviceView v;
    const auto device = qimo::deviceTable().get(path);
    if (!device)
        return v;
    v.found = true;
    device->withLock([&](const qimo::GenericDevice::Props& p) {
        v.isVirtual = p.contains(keys::kVirtual);
        v.ctx = p.get(keys::kCtx);
        if (withTcp)
            v.tcpCtx = p.get(keys::kTcpCtx);
        const auto head = p.get(keys::kHead<Head>);
        if (!head)
            return;
        v.ip = head->ipText();
        v.name = head->nameText();
        v.hasScene = keys::isPresetId(head->pid) && p.contains(keys::sceneKey(head->pid));
    });
    return v;
}

} // namespace sevra
