// The tovik session: GUI link, announcement, serial and network search, device table and reports.
#pragma once

#include "backends/qimo/DetachedThreads.h"
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/ImportWait.h"
#include "backends/qimo/PortContext.h"
#include "backends/qimo/RTPort.h"
#include "backends/qimo/SessionTasks.h"
#include "backends/toviklib/exchange/LnClock.h"
#include "backends/toviklib/exchange/NetLoads.h"
#include "backends/toviklib/image/PresetParas.h"
#include "backends/toviklib/image/ProbeProgress.h"
#include "backends/toviklib/ln/DeviceInfo.h"
#include "backends/toviklib/ln/LnReplies.h"
#include "backends/toviklib/session/LnOptions.h"
#include "backends/toviklib/session/LogRepeatLimit.h"
#include "backends/toviklib/session/PeriodicLoop.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovik::cmd {
struct PresetPlan;
}

// One per process. GUI commands run on the link's worker; device work runs as jobs on the worker
// of the port that reaches the device; the run loop only queues those jobs. On the shared UDP
// port a device load is no job that holds the port: it waits beside the level polls (see
// startNetLoad), so one device that is slow to answer never starves the others.
class lnbox : public RTPort
{
public:
    using PortPtr = std::shared_ptr<qimo::PortContext>;
    using HeadPtr = std::shared_ptr<tovik::ln::DeviceInfo>;

    // How long a head search listens on a serial port, and a network search for answers.
    static constexpr double kSerialSearchSeconds = 0.5;
    static constexpr double kNetSearchSeconds = 0.1;
    static constexpr double kNetUpkeepSeconds = 1.5;
    // Probe time-out when a search loads a device.
    static constexpr double kSearchLoadSeconds = 5.0;
    // A port's receive buffer never grows past this; more is dropped with a log line.
    static constexpr std::size_t kBufferCap = 64 * 1024;
    // New (or lost) devices one network search loads at most; the rest wait for later searches,
    // the devices tried least often first.
    static constexpr std::size_t kLoadsPerSearch = 8;
    // Addresses of devices of unknown type whose refusal is logged once each; more share one
    // rate-limited line.
    static constexpr std::size_t kForeignRemembered = 512;

    // --- construction ---
    // `clock` times the run loop and every device wait (tests hand in one they move by hand).
    explicit lnbox(tovik::LnOptions options = tovik::LnOptions{}, PortManager& ports = PortManager::instance(),
                   qimo::DeviceTable& table = qimo::DeviceTable::instance(),
                   tovik::LnClock& clock = tovik::LnClock::steady());
    ~lnbox() override;
    // Ends the run loop, the link, every port task (through m_tasks) and the import threads, in
    // that order; qimo::SessionOwner calls it before the box goes, the destructor too.
    void shutdown() override;

    // The run loop (thread body): level polls every period, network upkeep every 1.5 s, both at a
    // fixed rate, until the link drops; it sleeps until the next of them is due or work is queued.
    // Ends at once (ERROR) when there is no link port.
    int run();
    // False once the link dropped: the run loop ends and every device wait gives up.
    bool isRunning() const { return m_running.load() != 0; }
    // Queues work for the run loop's thread (it wakes at once).
    void postToLoop(std::function<void()> task) { m_loop.post(std::move(task)); }

    // --- link handlers ---
    void onConnectted() override;
    void onDisConnectted() override;
    void onReadUseIp(const nlohmann::json& msg) override;
    void onReadNetSearch(const nlohmann::json& msg) override;
    void onReadUartSearch(const nlohmann::json& msg) override;

    // --- settings (the image of the current preset, then one frame to a real device) ---
    void onReadGain(const nlohmann::json& msg) override;
    void onReadPeq(const nlohmann::json& msg) override;
    void onReadDelay(const nlohmann::json& msg) override;
    void onReadMute(const nlohmann::json& msg) override;
    void onReadRoute(const nlohmann::json& msg) override;
    void onReadHpf(const nlohmann::json& msg) override;
    void onReadLpf(const nlohmann::json& msg) override;
    void onReadComp(const nlohmann::json& msg) override;
    void onReadLimit(const nlohmann::json& msg) override;
    void onReadGroupLink(const nlohmann::json& msg) override;
    void onReadInv(const nlohmann::json& msg) override;
    void onReadSolo(const nlohmann::json& msg) override;
    void onReadDeviceRename(const nlohmann::json& msg) override;

    // --- presets ---
    void onReadPresetInvoke(const nlohmann::json& msg) override;
    void onReadPresetSave(const nlohmann::json& msg) override;
    void onReadPresetSaveAs(const nlohmann::json& msg) override;
    void onReadPresetRename(const nlohmann::json& msg) override;
    void onReadPresetRemove(const nlohmann::json& msg) override;

    // --- files and virtual devices ---
    void onReadFileSave(const nlohmann::json& msg) override;
    void onReadFileImport(const nlohmann::json& msg) override;
    void onReadCreateVir(const nlohmann::json& msg) override;

    // --- requests to devices ---
    // Queues the frame on the device's port; false (WARN once per device until it is loaded
    // again) when the device is unknown, virtual, lost or never loaded.
    bool sendRequest(const std::string& address, const std::string& frame, int pauseMs);
    // The payload as a frame to the device; empty (logged) when its id is no 24-bit number.
    std::string frameFor(const std::string& address, const std::string& payload);
    // Returns once no import thread runs any more.
    void waitDetached() { m_detached.waitAll(); }

    // --- searches ---
    void openUartPorts();
    void openNetPort();
    void netSearch(const PortPtr& port);

    // --- loading and polling ---
    struct ProbeResult {
        uint8_t code = 0; // 0 done, 1 read failure, 2 framing error, 4 time-out or list incomplete
        std::string text;
    };
    // Makes the preset current and reads it back completely: Online 1, data probe, then the
    // upload and PresetInvokeSucc, or the lost-device handling. On the port's worker. A serial
    // device is read before it returns; a network device is read by a load that waits beside the
    // port's other jobs (startNetLoad), so the call returns once the request is out.
    void invokePreset(const PortPtr& port, const std::string& address, uint8_t preset, double timeoutSeconds);
    // The serial data probe: the whole read on the port's worker.
    ProbeResult probeData(const PortPtr& port, const std::string& address, double timeoutSeconds);
    // Network loads under way on the port (for tests and logs).
    std::size_t netLoads(const PortPtr& port) const;
    // The device's parameters and preset list as one write to the GUI.
    void uploadRtport(const std::string& address);
    // Level polls of the devices in the heartbeat list (run loop); at most one job per device.
    void pollLevels();

    // --- pure helpers (the codec's and the models' rules under the names of the box) ---
    // The text up to the last "." followed by ".255".
    static std::string broadcastAddress(const std::string& ip);
    // "Digital Processor/<model of the head's type>/<id>" (empty model for an unknown type).
    static std::string makeAddress(const tovik::ln::DeviceInfo& head, const std::string& id);
    static std::string modelName(uint8_t type);
    static void initCodeMaps();
    // GUI <-> device filter codes; a code without a partner gives 0.
    static uint8_t peqToDevice(int gui);
    static uint8_t peqToGui(int device);
    static uint8_t hlpfToDevice(int gui);
    static uint8_t hlpfToGui(int device);

    // --- device table ---
    qimo::DeviceTable::DevicePtr registerDevice(const tovik::ln::HeadReply& reply);
    HeadPtr deviceHead(const std::string& address) const;
    std::shared_ptr<tovik::ln::PresetParas> presetParas(const std::string& address) const;
    PortPtr devicePort(const std::string& address) const;
    std::vector<std::string> presetNames(const std::string& address) const;
    std::string netIp(const std::string& address) const;
    bool isVirtual(const std::string& address) const;
    bool isNetDevice(const std::string& address) const;
    std::set<std::string> heartbeats() const;

    std::string useIp() const;
    const tovik::LnOptions& options() const { return m_options; }

private:
    // --- records of the jobs on ports and threads ---
    // One frame queued on a port (body: requestJob).
    struct RequestJob {
        PortPtr port;
        std::string frame;
        int pauseMs = 0;
        bool network = false;
        std::string netIp;
    };
    // The import thread's record (body: importWorker).
    struct ImportJob {
        int pauseMs = 0;
        int frames = 0;   // queued
        int expected = 0; // the replay's frames; fewer queued means some were dropped
        RtHeader header;
        std::string address;
        std::shared_ptr<qimo::ImportWait> wait;
    };
    // One level request of one device, queued on its port (body: requestLevels).
    struct LevelJob {
        lnbox* box = nullptr;
        PortPtr port;
        std::string address;
        std::vector<std::string> parts; // the address's type word, model and id
        int inputs = 0;
        int outputs = 0;
        HeadPtr head;
    };
    // A sender that answered a network search with a head.
    struct Answer {
        std::string ip;
        tovik::ln::HeadReply reply;
    };
    // The head and the current preset's image, read together under the device's lock.
    struct Current {
        HeadPtr head;
        std::shared_ptr<tovik::ln::PresetParas> image;
        bool isVirtual = false;
    };
    static Current currentOf(const qimo::GenericDevice::Props& p);

    // Import waits at most pause x frames plus this for the replay to leave the port.
    static constexpr int kImportSlackMs = 5000;
    // Probe time-out of a preset the GUI recalls.
    static constexpr double kInvokeSeconds = 10.0;
    // How long a level request waits for the answer before the device counts as lost.
    static constexpr double kLevelSeconds = 2.0;
    // A level byte above this is sent as this.
    static constexpr uint8_t kLevelCap = 66;

    // --- searches (lnboxSearch.cpp, lnboxNet.cpp) ---
    void probeHead(const PortPtr& port);
    // A found head, new or known: type check, registration, report (both searches).
    void handleHead(const PortPtr& port, const tovik::ln::HeadReply& reply, const std::string& senderIp);
    // The heads one network search collected, loaded at most kLoadsPerSearch at a time.
    void handleAnswers(const PortPtr& port, std::vector<Answer> answers);
    // True the first time the device is seen since it was found or lost (its sighting is logged then).
    bool firstSighting(const std::string& address);
    // How many loads the device has had (0 for an address the table does not hold).
    int loadAttempts(const std::string& address) const;

    // --- loads (lnboxLoad.cpp, lnboxNet.cpp) ---
    // The end of a load, either way: the heartbeat list, upload and PresetInvokeSucc, or the
    // lost-device handling. keepPort as for checkHeartbeat.
    void finishLoad(const PortPtr& port, const std::string& address, const std::string& name, const ProbeResult& result,
                    bool keepPort);
    // The probe's log line of one frame it was given.
    void noteProbeFrame(const std::string& name, const std::string& frame, tovik::ln::ProbeProgress::Taken taken,
                        const std::string& text);
    // Sends the scene read and leaves the answer to the port's load pump.
    void startNetLoad(const PortPtr& port, const std::string& address, const HeadPtr& head, double timeoutSeconds,
                      bool keepPort);
    // The pump job: feeds each load what came for it, ends the done and the late ones, waits on
    // the socket while no other job is queued, and gives way (re-posts itself) when one is.
    void pumpNetLoads(const PortPtr& port);
    // Feeds a load the datagrams routed to it; true once it is complete.
    bool feedLoad(tovik::NetLoads::Load& load);

    // --- levels and lost devices (lnboxLevels.cpp, lnboxNet.cpp) ---
    LevelJob makeJob(const PortPtr& port, const std::string& address, const HeadPtr& head);
    void requestLevels(const LevelJob& job);
    // The level exchange's wait for the answer (inside requestLevels): true when the device answered
    // at all (a Voltage message is sent for a level frame).
    bool netLevels(const LevelJob& job, const std::string& netIp, const std::string& id);
    bool serialLevels(const LevelJob& job, const std::string& id);
    // One whole frame a level wait got: true once it was the device's level frame (then sent to
    // the GUI); `heard` is set by any frame of the device.
    bool levelFrameHeard(const LevelJob& job, const tovik::ln::FrameItem& frame, const std::string& id, bool& heard);
    void sendLevels(const LevelJob& job, const std::string& frame);
    void endLevelJob(const std::string& address);
    // The device is lost: out of the list, "HB" set, its port closed when no device uses it.
    // keepPort: a load inside a search loses its device but leaves the port to the search, which
    // may still register other devices on it.
    void checkHeartbeat(const PortPtr& port, const std::string& address, bool keepPort = false);

    // --- commands (lnboxCommands.cpp, lnboxPresets.cpp, lnboxFiles.cpp) ---
    // The header of a command, or nullopt (WARN) when it does not read.
    std::optional<RtHeader> commandHeader(const nlohmann::json& msg, const char* what);
    // A setting of the current preset's image, then its frame to a real device.
    void applySetting(RtFid code, const nlohmann::json& msg);
    void requestJob(const RequestJob& job);
    // Logs a preset plan's outcome; an accepted one goes to the device as frames, or to
    // `virtualStep` when the device is virtual.
    void runPresetPlan(const std::string& address, const tovik::cmd::PresetPlan& plan,
                       const std::function<void()>& virtualStep = {});
    // Queues the current image to the device, frame by frame; returns the frames queued. With a
    // wait, a marker follows the last frame. `expected` gets the number of frames of the replay.
    int applyImport(const std::string& address, int pauseMs, const std::shared_ptr<qimo::ImportWait>& wait = nullptr,
                    int* expected = nullptr);
    // The import thread: waits for the replay, then uploads and reports FileImportSucc.
    void importWorker(const ImportJob& job);

    // --- ports and logs ---
    // True when work on the port must end now: the link dropped or the port stopped.
    bool stopping(const PortPtr& port) const;
    // Appends to the port's buffer up to the cap; false (logged) when bytes had to be dropped.
    bool appendCapped(const PortPtr& port, const std::string& bytes);
    void sendToGui(const std::string& text) { send(text, 1); }
    template <typename... Args>
    void logAt(int level, int line, std::string_view format, const Args&... args)
    {
        logger().log(level, format, line, args...);
    }
    // The line only when its kind (key) was not written in the last few seconds; the count of
    // those held back goes out before the next one written.
    template <typename... Args>
    void logLimited(const std::string& key, int level, int line, std::string_view format, const Args&... args)
    {
        const auto v = m_logLimit.hit(key, m_clock.now());
        if (!v.write)
            return;
        if (v.suppressed > 0)
            logger().log(FileLogger::Info, "{} lines like the next one were suppressed", line, v.suppressed);
        logger().log(level, format, line, args...);
    }

    // --- state ---
    tovik::LnOptions m_options;
    PortManager& m_ports;
    qimo::DeviceTable& m_table;
    tovik::LnClock& m_clock;
    std::atomic<uint8_t> m_running{1};
    tovik::PeriodicLoop m_loop;
    std::size_t m_upkeepTimer = 0; // the loop's timer of the network upkeep
    mutable std::mutex m_mutex;    // heartbeat list, useIp and the search log state
    std::string m_useIp;
    std::set<std::string> m_heartbeats;
    std::set<std::string> m_levelJobs;  // devices with a level job queued or running
    std::set<std::string> m_dropWarned; // devices whose dropped requests were logged
    // Devices whose sighting by a search was logged; a device is logged again only after it was
    // lost, so a search that finds what it found before writes nothing.
    std::set<std::string> m_sightLogged;
    std::set<std::string> m_foreignLogged; // addresses of unknown device types, logged once
    std::set<std::string> m_answering;     // senders that answered the last network search
    std::string m_netPortError;            // the last "Create NetPort Failed" text logged
    tovik::NetLoads m_netLoads{kBufferCap};
    tovik::LogRepeatLimit m_logLimit;
    // Every task of the box on a port goes through it (it guards the box's `this`).
    qimo::SessionTasks m_tasks{m_ports};
    // Last member: its threads use everything above, and shutdown() waits for them.
    qimo::DetachedThreads m_detached;
};
