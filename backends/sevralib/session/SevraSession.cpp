// Frame both sevra device sessions share: link announcements, run loop, level polls, heartbeat,
// device send tasks and the discovery request with its collection window.
#include "backends/sevralib/session/SevraSession.h"

#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/sevralib/exchange/UnitReplyReader.h"
#include "backends/qimo/DeviceExchange.h"
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/FixedRateSchedule.h"
#include "backends/qimo/PortManager.h"
#include "backends/qimo/Stopwatch.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqRequests.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_read.h"

#include <chrono>

namespace sevra {

namespace {

// Clears a flag when the task that holds it is done or dropped unrun.
struct FlagRelease {
    std::atomic<uint8_t>* flag;
    ~FlagRelease() { flag->store(0); }
};

// Takes a device off the in-flight set when its poll task is done or dropped unrun.
struct InFlightRelease {
    std::mutex* mutex;
    std::set<std::string>* set;
    std::string path;
    ~InFlightRelease()
    {
        std::lock_guard<std::mutex> lock(*mutex);
        set->erase(path);
    }
};

bool socketOpen(const qimo::PortPtr& ctx)
{
    return ctx && !ctx->isStopped() && ctx->helper() && ctx->helper()->isOpen();
}

} // namespace

bool SevraSession::TickPorts::busy(const qimo::PortPtr& ctx)
{
    const auto it = m_seen.find(ctx.get());
    if (it != m_seen.end())
        return it->second;
    const bool inUse = ctx->inUse().load() != 0;
    m_seen.emplace(ctx.get(), inUse);
    return inUse;
}

SevraSession::SevraSession(const ModelDescriptor& model, const SessionOptions& options)
    : RTPort(model.logName, options.link, PortManager::instance(), options.logFolder, options.pacer),
      m_model(model),
      m_options(options),
      m_tasks(PortManager::instance())
{
    logAt(FileLogger::Info, __LINE__, "{} start...", m_model.boxName);
    for (const auto& w : m_options.warnings)
        logAt(FileLogger::Warn, __LINE__, "{}", w);
}

SevraSession::~SevraSession()
{
    shutdown();
}

void SevraSession::shutdown()
{
    if (m_shutDown.exchange(true))
        return;
    m_running.store(0);
    m_loopWait.stop();
    // The link's handlers and the session's own threads use this object: both end first.
    closeLink();
    m_detached.waitAll();
    m_tasks.close();
}

std::string SevraSession::useIp() const
{
    std::lock_guard<std::mutex> lock(m_useIpMutex);
    return m_useIp;
}

std::set<std::string> SevraSession::polledDevices() const
{
    std::lock_guard<std::mutex> lock(m_deviceSetMutex);
    return m_deviceSet;
}

void SevraSession::logGuardFailure(const char* what, const char* reason) noexcept
{
    logAt(FileLogger::Error, __LINE__, "{} failed: {}", what, reason);
}

bool SevraSession::postTask(const qimo::PortPtr& ctx, std::string what, std::function<void()> fn)
{
    return m_tasks.post(ctx, [this, what = std::move(what), fn = std::move(fn)] { guarded(what.c_str(), fn); });
}

commands::SessionHooks SevraSession::commandHooks()
{
    const std::string model = m_model.modelWord;
    commands::SessionHooks hooks;
    hooks.post = [this, what = model + " command task"](const qimo::PortPtr& ctx, qimo::PortContext::Task task) {
        postTask(ctx, what, std::move(task));
    };
    hooks.startThread = [this, what = model + " command thread"](std::function<void()> fn) {
        return detached().start([this, what, fn = std::move(fn)] { guarded(what.c_str(), fn); });
    };
    return hooks;
}

// --- link ------------------------------------------------------------------------------------

void SevraSession::onConnectted()
{
    logAt(FileLogger::Info, __LINE__, "{}", m_model.connectedText);
    send(rtmsg::buildBindCfgs(RtHeader(), m_model.typeWord, m_model.modelWord), 1);
    send(rtmsg::buildSupportNetKey(RtHeader(), {m_model.modelWord}), 1);
}

void SevraSession::onDisConnectted()
{
    logAt(FileLogger::Info, __LINE__, "{} stop1...", m_model.stopName);
    stop();
    // Forgotten before the loop is told to end: whoever sees the session stopped sees it empty.
    if (m_model.forgetDevicesOnDisconnect) {
        std::lock_guard<std::mutex> lock(m_deviceSetMutex);
        m_deviceSet.clear();
    }
    m_running.store(0);
    m_loopWait.stop();
    logAt(FileLogger::Info, __LINE__, "{} stop2...\n", m_model.stopName);
}

void SevraSession::onReadUseIp(const nlohmann::json& msg)
{
    std::string ip;
    try {
        ip = rtmsg::parseText(msg);
    } catch (const std::exception& e) {
        logAt(FileLogger::Error, __LINE__, "UseIp dropped: {}", e.what());
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_useIpMutex);
        m_useIp = ip;
    }
    logAt(FileLogger::Info, __LINE__, "\nRTCmd: set useIp={}", ip);
}

void SevraSession::onReadNetSearch(const nlohmann::json&)
{
    logAt(FileLogger::Info, __LINE__, "\nRTCmd: udp search");
    openNetPort();
}

// --- run loop --------------------------------------------------------------------------------

void SevraSession::run()
{
    if (!linkPort()) {
        // Without a link the session can never be told to end: it stops here, not as an orphan.
        logAt(FileLogger::Error, __LINE__, "{} has no link to the GUI; its loop ends", m_model.boxName);
        m_running.store(0);
        return;
    }
    using Clock = qimo::LoopWait::Clock;
    const auto nowNs = [] {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    };
    const int64_t periodNs = static_cast<int64_t>(m_options.timing.pollPeriodMs) * 1000000;
    // Polls keep their period however long a tick takes; a tick missed entirely is skipped.
    qimo::FixedRateSchedule schedule(nowNs(), periodNs);
    // With nothing to poll the loop sleeps until a device or an LED needs its ticks.
    constexpr auto kNothingToDo = std::chrono::hours(1);
    while (m_running.load() != 0) {
        // Asleep until the next tick is due, work is queued for the loop or the session stops.
        const bool idle = !hasTickWork();
        const auto wakeAt =
            idle ? Clock::now() + kNothingToDo : Clock::time_point(std::chrono::nanoseconds(schedule.dueNs()));
        if (!m_loopWait.waitUntil(wakeAt))
            break;
        if (m_running.load() == 0)
            break;
        if (idle) {
            // Back on the ticks' grid: the ticks slept through are not made up for.
            if (schedule.isDue(nowNs()))
                schedule.advance(nowNs());
            continue;
        }
        if (!schedule.isDue(nowNs()))
            continue;
        if (m_busy.load() == 0) {
            bool expired = false;
            {
                std::lock_guard<std::mutex> lock(pollMutex());
                expired = holdOffExpired();
            }
            TickPorts ports;
            guarded("level polls", [&] {
                if (expired)
                    pollDevices(ports);
                afterPolls(ports);
            });
        }
        schedule.advance(nowNs());
    }
}

bool SevraSession::hasTickWork() const
{
    std::lock_guard<std::mutex> lock(m_deviceSetMutex);
    return !m_deviceSet.empty();
}

void SevraSession::wakeLoop()
{
    m_loopWait.post([] {});
}

bool SevraSession::postToLoop(std::function<void()> task)
{
    return m_loopWait.post([this, task = std::move(task)] { guarded("loop task", task); });
}

void SevraSession::pollDevices(TickPorts& ports)
{
    std::set<std::string> paths;
    {
        std::lock_guard<std::mutex> lock(m_deviceSetMutex);
        paths = m_deviceSet;
    }
    for (const auto& path : paths) {
        const auto device = qimo::deviceTable().get(path);
        if (!device || device->contains(keys::kHeartbeatLost))
            continue;
        const DeviceView v = view(path);
        if (!socketOpen(v.ctx) || ports.busy(v.ctx))
            continue;
        {
            std::lock_guard<std::mutex> lock(m_inFlightMutex);
            if (!m_pollsInFlight.insert(path).second)
                continue; // its previous poll has not ended yet
        }
        // Built in place: a moved temporary would release the device at once.
        std::shared_ptr<InFlightRelease> release(new InFlightRelease{&m_inFlightMutex, &m_pollsInFlight, path});
        postTask(v.ctx, "level poll", [this, ctx = v.ctx, path, ip = v.ip, release] { pollLevels(ctx, path, ip); });
    }
}

void SevraSession::pollLevels(const qimo::PortPtr& ctx, const std::string& path, const std::string& ip)
{
    if (!ctx || ctx->isStopped() || ctx->inUse().load() != 0)
        return;
    ctx->inUse().store(1);
    FlagRelease inUse{&ctx->inUse()};

    qimo::sendToDevice(ctx, encodeGetVolumeDb(ProcAddr{}), ip, kDevicePort);
    // Only the polled unit's own reply, from its own address and port, counts; a late reply of
    // another unit, anything of a stranger and bytes that are no reply are drained and dropped
    // without ending the wait.
    UnitReplyReader reader(ctx, ip, kDevicePort, &logger());
    const auto wait = qimo::Stopwatch::start(m_options.timing.levelReplyWaitMs / 1000.0);
    while (true) {
        if (wait.expired() || !socketOpen(ctx)) {
            checkHeartbeat(ctx, path);
            return;
        }
        if (!reader.drainUntil(wait))
            continue;
        nlohmann::json reply;
        while (reader.next(reply)) {
            if (opsOf(reply) != "getVolumeDb")
                continue;
            const auto levels = decodeLevels(reply);
            const auto entries = levels ? meterEntries(levels.value) : std::nullopt;
            if (!entries) {
                logAt(FileLogger::Warn, __LINE__, "level reply of {} skipped: {}", ip,
                      levels ? std::string("too few levels") : levels.error);
                continue;
            }
            reportLevels(path, *entries);
            if (const auto device = qimo::deviceTable().get(path))
                device->set(keys::kHeartbeatMisses, 0);
            return;
        }
    }
}

void SevraSession::reportLevels(const std::string& path, const std::vector<rtmsg::MeterEntry>& entries)
{
    send(rtmsg::buildVoltage(RtHeader(path), entries), 1);
}

void SevraSession::checkHeartbeat(const qimo::PortPtr& ctx, const std::string& path)
{
    const auto device = qimo::deviceTable().get(path);
    if (!device)
        return;
    const int misses = device->get(keys::kHeartbeatMisses, 0) + 1;
    device->set(keys::kHeartbeatMisses, misses);
    const std::string name = view(path).name;
    if (misses <= kMissLimit) {
        logAt(FileLogger::Warn, __LINE__, m_model.heartbeatWarn, name, kMissLimit, misses);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_deviceSetMutex);
        m_deviceSet.erase(path);
    }
    device->erase(keys::kCtx);
    device->set(keys::kHeartbeatLost, true);
    device->set(keys::kHeartbeatMisses, 0);
    send(rtmsg::buildHeartBeatTimeout(RtHeader(path)), 1);
    logAt(FileLogger::Error, __LINE__, "{} volatge timeout!!!", name);

    bool portInUse = false;
    for (const auto& [otherPath, other] : qimo::deviceTable().snapshot()) {
        if (other && other->get(keys::kCtx) == ctx) {
            portInUse = true;
            break;
        }
    }
    if (!portInUse && ctx) {
        PortManager::instance().removePort(ctx);
        logAt(FileLogger::Error, __LINE__, "{}. No dev in bus. remove!!!\n", ctx->key());
    }
    onDeviceLost(path, *device);
}

// --- device sends ----------------------------------------------------------------------------

void SevraSession::sendCommand(const std::string& path, const std::string& text, int port, int pauseMs)
{
    const DeviceView v = view(path);
    if (!v.hasScene || !v.ctx)
        return;
    postSend(v.ctx, v.ip, text, port, pauseMs);
}

void SevraSession::postSend(const qimo::PortPtr& ctx, const std::string& ip, const std::string& text, int port,
                            int pauseMs)
{
    postTask(ctx, "device send",
             [this, ctx, ip, text, port, pauseMs] { sendCommandTask(ctx, ip, text, port, pauseMs); });
}

void SevraSession::sendCommandTask(const qimo::PortPtr& ctx, const std::string& ip, const std::string& text, int port,
                                   int pauseMs)
{
    m_busy.store(1);
    ctx->inUse().store(1);
    FlagRelease busy{&m_busy};
    FlagRelease inUse{&ctx->inUse()};
    qimo::sendToDevice(ctx, text, ip, port);
    pause(pauseMs, text);
}

// --- discovery -------------------------------------------------------------------------------

void SevraSession::openNetPort()
{
    const std::string ip = useIp();
    if (ip.empty())
        return;
    const std::string bindIp = m_options.bindIp.empty() ? ip : m_options.bindIp;
    const qimo::UdpPortResult port = qimo::openUdpPort(bindIp, m_model.localPort);
    if (!port.ctx) {
        // Names the endpoint: a port another program holds is never shared, so the operator
        // must see which one to free.
        logAt(FileLogger::Error, __LINE__, "Create NetPort Failed. {}", port.result.text + " (" + bindIp + ":" +
                                                                            std::to_string(m_model.localPort) + ")");
        return;
    }
    // Remembered also when no search is queued now: the session's end removes it.
    m_tasks.track(port.ctx);
    // Set when the search is queued, so a second request in the gap queues no second search.
    // A send or poll on the port only delays the search: it waits behind them on the worker.
    if (m_searching.exchange(1) != 0)
        return;
    std::shared_ptr<FlagRelease> searching(new FlagRelease{&m_searching});
    postTask(port.ctx, "discovery", [this, ctx = port.ctx, searching] {
        ctx->inUse().store(1);
        FlagRelease inUse{&ctx->inUse()};
        discoveryTask(ctx);
    });
}

SevraSession::Collection SevraSession::collectDiscovery(const qimo::PortPtr& ctx)
{
    const std::string request = encodeWhoIs();
    for (const auto& target : m_options.discovery)
        qimo::sendToDevice(ctx, request, target.ip, target.port);
    Collection replies;
    std::size_t overflow = 0;
    const auto window = qimo::Stopwatch::start(m_options.timing.collectMs / 1000.0);
    while (!window.expired()) {
        if (!qimo::waitForDatagram(ctx, qimo::remainingMs(window)))
            continue;
        for (int i = 0; i < qimo::kDrainPerWake; ++i) {
            const qimo::Datagram d = qimo::receiveDatagram(ctx);
            if (d.data.empty())
                break;
            auto it = replies.find(d.senderIp);
            if (it == replies.end() && replies.size() >= kMaxDiscoverySenders) {
                ++overflow;
                continue;
            }
            std::string& bytes = it != replies.end() ? it->second : replies[d.senderIp];
            if (bytes.size() + d.data.size() > kMaxDiscoveryBytes) {
                ++overflow;
                continue;
            }
            bytes += d.data;
        }
    }
    if (overflow > 0)
        logAt(FileLogger::Warn, __LINE__,
              "discovery: {} datagrams past the window's limit of {} senders, {} bytes each, dropped", overflow,
              kMaxDiscoverySenders, kMaxDiscoveryBytes);
    return replies;
}

void SevraSession::noteRefusedReply(const std::string& senderIp, int32_t code, const std::string& text)
{
    constexpr int32_t kBadHead = 6; // the check's code for a reply whose head does not decode
    if (code == kBadHead)
        logAt(FileLogger::Warn, __LINE__, "discovery reply of {} skipped: {}", senderIp, text);
}

bool SevraSession::isKnown(const qimo::GenericDevice& device)
{
    return device.withLock(
        [](const qimo::GenericDevice::Props& p) { return p.contains(keys::kCtx) && !p.contains(keys::kLostInGui); });
}

void SevraSession::sendTcpCommand(const std::string& path, const std::string&, int)
{
    logAt(FileLogger::Warn, __LINE__, "[{}] TCP request dropped: this model has no TCP link", path);
}

void SevraSession::markLostInGui(const std::string& path)
{
    if (const auto device = qimo::deviceTable().get(path))
        device->set<bool>(keys::kLostInGui, true);
}

void SevraSession::markOnline(const std::string& path)
{
    if (const auto device = qimo::deviceTable().get(path)) {
        device->withLock([](qimo::GenericDevice::Props& p) {
            p.erase(keys::kHeartbeatLost);
            p.erase(keys::kLostInGui);
        });
    }
    {
        std::lock_guard<std::mutex> lock(m_deviceSetMutex);
        m_deviceSet.insert(path);
    }
    wakeLoop(); // a loop with nothing to poll sleeps until there is
}

} // namespace sevra
