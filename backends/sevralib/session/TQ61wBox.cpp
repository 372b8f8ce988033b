// Session of the TQ61W units: its own GUI link, discovery with a two-thread probe, the FIR link
// over TCP, reports and the LED keep-alive.
#include "backends/sevralib/session/TQ61wBox.h"

#include "backends/sevralib/device/Tq61wDevice.h"
#include "backends/qimo/DeviceExchange.h"
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/qimo/Stopwatch.h"
#include "backends/sevralib/scene/Aes67Stream.h"
#include "backends/sevralib/scene/DeviceReports.h"
#include "backends/sevralib/scene/MeterEntries.h"
#include "backends/sevralib/scene/SceneDump.h"
#include "backends/sevralib/scene/Tq61wSceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "common/rtmsg_build.h"

#include <cstdio>
#include <system_error>
#include <thread>

using sevra::tq61w::ProbeMap;
using sevra::tq61w::ProbeState;

// Finds units in two stages and then serves their LED and TCP links. The discovery walk admits the
// senders one by one and gives each new unit an entry in a probe map keyed by its IP; after that
// one thread sends the query list to the admitted units while another sorts the replies into their
// entries, until the preset names complete a unit. The map gets no entries once the threads run,
// so the sender can walk it while the collector changes reply data inside. The port's userMutex
// covers each probe send and receive, and m_ledMutex covers the LED set.
TQ61wBox::TQ61wBox(const sevra::SessionOptions& options) : SevraSession(Model::kDescriptor, options) {}

sevra::SevraSession::DeviceView TQ61wBox::view(const std::string& path) const
{
    return viewOf<Model::Head>(path, Model::kDescriptor.hasTcp);
}

std::optional<std::vector<rtmsg::MeterEntry>>
TQ61wBox::meterEntries(const std::vector<sevra::ProcValue<int32_t>>& levels) const
{
    return sevra::meterEntriesOf(levels, Model::meterSlots());
}

// --- LED and TCP -----------------------------------------------------------------------------

void TQ61wBox::setLed(const std::string& path, bool on)
{
    {
        // The inner block releases the mutex before wakeLoop is called, because hasTickWork takes
        // the same non-recursive mutex. The set makes repeats harmless: switching on twice keeps
        // one entry, and switching off an absent path changes nothing.
        std::lock_guard<std::mutex> lock(m_ledMutex);
        if (on)
            m_ledSet.insert(path);
        else
            m_ledSet.erase(path);
    }
    if (on)
        wakeLoop(); // a loop with nothing to do sleeps until there is
}

// The base session's work is asked first, without the LED lock; failing that, a single lit LED is
// enough to count as work.
bool TQ61wBox::hasTickWork() const
{
    if (SevraSession::hasTickWork())
        return true;
    std::lock_guard<std::mutex> lock(m_ledMutex);
    return !m_ledSet.empty();
}

// Returns a copy made under the lock, so the caller can walk it and send while setLed changes the
// set.
std::set<std::string> TQ61wBox::ledDevices() const
{
    std::lock_guard<std::mutex> lock(m_ledMutex);
    return m_ledSet;
}

void TQ61wBox::sendLedKeepAlive(TickPorts& ports)
{
    // The text is the same for every device and round, so it is built once, on the first call.
    static const std::string g_keepAlive = sevra::zeroText();
    for (const auto& path : ledDevices()) {
        const DeviceView v = view(path);
        // A device without a port, or with a busy one, misses this round but stays in the set and
        // is tried again on the next call.
        if (v.ctx && !ports.busy(v.ctx))
            sendCommand(path, g_keepAlive, kLedPort, kLedPauseMs);
    }
}

void TQ61wBox::sendTcpCommand(const std::string& path, const std::string& text, int pauseMs)
{
    const DeviceView v = view(path);
    if (!v.hasScene || !v.tcpCtx)
        return;
    // The task holds its own copies of the port pointer, text and pause, so it does not depend on
    // the caller's arguments still existing when it runs.
    postTask(v.tcpCtx, "TCP send", [this, ctx = v.tcpCtx, text, pauseMs] {
        // The port counts as in use through the write and the pause after it, and is released only
        // then.
        ctx->inUse().store(1);
        qimo::IoResult r;
        if (ctx->helper())
            ctx->helper()->write(text, r);
        pause(pauseMs, text);
        ctx->inUse().store(0);
    });
}

// Takes the lost unit's TCP port out of the PortManager; a device that never had one is left
// alone.
void TQ61wBox::onDeviceLost(const std::string&, qimo::GenericDevice& device)
{
    if (const auto tcp = device.get(sevra::keys::kTcpCtx))
        PortManager::instance().removePort(tcp);
}

// --- discovery and probe ---------------------------------------------------------------------

void TQ61wBox::discoveryTask(const qimo::PortPtr& ctx)
{
    const std::string ip = useIp();
    ProbeMap probes;
    for (const auto& sender : collectDiscovery(ctx)) {
        if (sender.second.empty())
            continue;
        guarded("TQ61W admission", [&] { admitDevice(ctx, ip, sender.first, sender.second, probes); });
    }

    // Both threads borrow the local map and port by reference, so they must be joined before this
    // method reads the map again or returns. The collector starts first and is already waiting
    // when the requests go out.
    std::thread collector([&] { guarded("TQ61W probe replies", [&] { collectProbeReplies(ctx, probes); }); });
    // If the second thread can't be created, the exception must not leave this method while the
    // collector is still joinable: destroying a joinable std::thread ends the program.
    try {
        std::thread sender([&] { guarded("TQ61W probe requests", [&] { sendProbeRequests(ctx, probes); }); });
        sender.join();
    } catch (const std::system_error& e) {
        // The collector still ends by its own time limit.
        logAt(FileLogger::Error, __LINE__, "no thread for the TQ61W probe requests: {}", e.what());
    }
    collector.join();

    // With both threads joined, the map can be read here without a lock.
    for (auto& [unitIp, probe] : probes) {
        if (probe.complete)
            continue;
        logAt(FileLogger::Warn, __LINE__, "[{}] probe not complete: {}", probe.check.head->nameText(),
              probe.failed ? probe.failText : std::string("no preset names in time"));
        // The next search finds it as new and opens a connection of its own.
        if (probe.ownsConnection && probe.config.tcpCtx)
            PortManager::instance().removePort(probe.config.tcpCtx);
    }
}

void TQ61wBox::admitDevice(const qimo::PortPtr& ctx, const std::string& ip, const std::string& senderIp,
                           const std::string& bytes, ProbeMap& probes)
{
    auto check = sevra::tq61w::checkWhoIsReply(ctx, ip, bytes, senderIp);
    if (check.code != 0 || !check.head) {
        noteRefusedReply(senderIp, check.code, check.text);
        return;
    }
    // Known units are passed over before the pid and TCP exchanges, so a repeated search does not
    // probe them again.
    const auto device = qimo::deviceEntry(check.path);
    if (isKnown(*device))
        return;
    const std::string name = check.head->nameText();
    const std::string unitIp = check.head->ipText();
    // The map is keyed by the address inside the reply, so a second reply naming the same unit is
    // dropped and the first one's probe stays as it is.
    if (probes.count(unitIp) != 0)
        return;

    const auto pid = sevra::tq61w::fetchPid(ctx, unitIp, kDevicePort, &logger());
    if (pid.code != 0) {
        logAt(FileLogger::Error, __LINE__, "Pid Rep Error From [{}]. {}", name, pid.text);
        return;
    }
    logAt(FileLogger::Info, __LINE__, "[{}] a New 61W Device, pid={}", name, static_cast<int>(pid.pid));

    // A unit the GUI lost keeps its live connection; a new unit gets one of its own.
    qimo::PortPtr existing = device->get(sevra::keys::kTcpCtx);
    // An old connection is reused only if it is running, has a helper and is open; otherwise
    // fetchConfig gets a null pointer in its place.
    if (existing && (existing->isStopped() || !existing->helper() || !existing->helper()->isOpen()))
        existing = nullptr;
    auto config = sevra::tq61w::fetchConfig(check.head->devIdText(), ip, unitIp, kDevicePort, existing, &logger());
    if (config.code != 0 || !config.fir) {
        logAt(FileLogger::Error, __LINE__, "Fir Rep Error From [{}]. {}", name, config.text);
        return;
    }
    // A connection in the result belongs to this probe, while a null one means the existing
    // connection served. This has to be read before config is moved into the probe below.
    const bool ownConnection = config.tcpCtx != nullptr;
    logAt(FileLogger::Info, __LINE__, "[{}] a New 61W FIR Rep, Taps[{}], Coeff[160]={}", name,
          sevra::byValue(config.fir->taps), sevra::byValue(config.fir->coeff[160]));

    const auto header = sevra::foundDeviceHeader(check.path, name, pid.pid, Model::kDescriptor.outputs);
    // The GUI gets the header and the first online state at admission, before the scene is known;
    // the parameters follow from completeDevice.
    send(rtmsg::buildPhyHeader(RtHeader(check.path), header), 1);
    send(rtmsg::buildOnline(RtHeader(check.path), 1, 0), 1);

    // The entry is created only after every exchange above has succeeded, so the probe threads can
    // use the head of each entry without testing it. The path is copied before check is moved
    // from.
    ProbeState& probe = probes[unitIp];
    probe.path = check.path;
    probe.check = std::move(check);
    probe.pid = pid;
    probe.config = std::move(config);
    if (!ownConnection)
        probe.config.tcpCtx = existing; // registered again, never removed by a failed probe
    probe.ownsConnection = ownConnection;
}

void TQ61wBox::sendProbeRequests(const qimo::PortPtr& ctx, const ProbeMap& probes)
{
    // The order of this list matters: the request at index 1 is sent to a different port than the
    // rest.
    const std::vector<std::string> requests = sevra::tq61w::buildQueryList();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        // The pause comes before the lock is taken, which leaves the collector a gap to receive
        // in. Each request goes to all units before the next one starts: with three units, request
        // 0 is sent three times, then comes the pause, then request 1.
        qimo::sleepMs(1);
        std::lock_guard<std::mutex> lock(ctx->userMutex());
        for (const auto& [unitIp, probe] : probes) {
            // "getAllMcastRx" goes to the port the unit announced, everything else to 8999.
            const int port = i == 1 ? sevra::byValue(probe.check.head->port) : kDevicePort;
            qimo::sendToDevice(ctx, requests[i], unitIp, port);
        }
    }
}

void TQ61wBox::collectProbeReplies(const qimo::PortPtr& ctx, ProbeMap& probes)
{
    std::size_t pending = probes.size();
    // The time allowed grows with the number of units: three pending units give 3 * 5.0 = 15
    // seconds.
    auto window = qimo::Stopwatch::start(kProbeSecondsPerUnit * static_cast<double>(pending));
    while (!window.expired()) {
        // The wait holds no lock: the request thread sends on the same port meanwhile.
        if (!qimo::waitForDatagram(ctx, qimo::remainingMs(window)))
            continue;
        // One wake may stand for several queued datagrams, so up to kDrainPerWake are read before
        // waiting again. The lock is taken anew for each, letting the request thread in between.
        for (int i = 0; i < qimo::kDrainPerWake; ++i) {
            qimo::Datagram d;
            {
                std::lock_guard<std::mutex> lock(ctx->userMutex());
                d = qimo::receiveDatagram(ctx);
            }
            if (d.data.empty())
                break;
            // Only units admitted by the walk are probed: anything else never gets an entry. A unit
            // answers from the port asked: 8999, or the announced one for its receive entries.
            const auto it = probes.find(d.senderIp);
            // Ignoring units that are already complete or failed also ensures that pending is
            // lowered once per unit at most.
            if (it == probes.end() || it->second.failed || it->second.complete)
                continue;
            ProbeState& probe = it->second;
            if (d.senderPort != kDevicePort && d.senderPort != sevra::byValue(probe.check.head->port))
                continue;
            // Datagrams and replies need not match one to one: the bytes go into the unit's own
            // assembler, and takeReplies cuts out whatever replies are ready.
            probe.replies.feed(d.data);
            if (takeReplies(ctx, d.senderIp, probe)) {
                --pending;
                // The units still missing get a fresh window: after the first of three is done,
                // the other two have 10 seconds from now, whatever was left of the 15. A unit
                // refused by the registration counts as done too.
                window.restart(kProbeSecondsPerUnit * static_cast<double>(pending));
            }
        }
    }
}

bool TQ61wBox::takeReplies(const qimo::PortPtr& ctx, const std::string& ip, ProbeState& probe)
{
    const std::string name = probe.check.head->nameText();
    // Bytes that are no reply were dropped by the assembler; the probe waits on for real ones.
    while (const auto next = probe.replies.take()) {
        const nlohmann::json& reply = *next;
        const std::string ops = sevra::opsOf(reply);
        // An entry that can't be decoded is logged and left out; the probe goes on and can still
        // complete without a route.
        if (ops == "getAllMcastRx") {
            const auto entry = sevra::decodeMcastRx(reply);
            if (entry)
                probe.mcastRx = entry.value;
            else
                logAt(FileLogger::Warn, __LINE__, "[{}] getAllMcastRx skipped: {}", name, entry.error);
        } else if (ops == "getConfigNameArr") {
            // The preset names end the probe of a unit at once, whether or not its other queries
            // have been answered. A list that can't be decoded does not count, and the unit stays
            // pending until a good one comes or the window closes.
            const auto names = sevra::decodeNameArr(reply);
            if (!names) {
                logAt(FileLogger::Warn, __LINE__, "[{}] getConfigNameArr skipped: {}", name, names.error);
                continue;
            }
            probe.pidNames = names.value;
            completeDevice(ctx, probe);
            // True even if completeDevice was refused, since nothing more is expected from the
            // unit either way.
            return true;
        } else {
            // The other replies are matched by their ops text to a parser that writes into the
            // probe's scene. An unknown ops is skipped silently, and a parser error costs that one
            // reply, not the probe.
            const auto& parsers = sevra::replyParsers();
            const auto parser = parsers.find(ops);
            if (parser == parsers.end())
                continue;
            const auto applied = parser->second(reply, *probe.scene);
            if (!applied.error.empty()) {
                logAt(FileLogger::Warn, __LINE__, "[{}] {} skipped: {}", name, ops, applied.error);
                continue;
            }
            std::fputs((ip + ", opskey\n").c_str(), stdout);
        }
    }
    return false;
}

void TQ61wBox::completeDevice(const qimo::PortPtr& ctx, ProbeState& probe)
{
    const std::string name = probe.check.head->nameText();
    logAt(FileLogger::Info, __LINE__, "[->] [{}] getPidList, DataRep:{}", name, Model::dump(*probe.scene));

    // Gathers what the separate replies left in the probe into the one record the registration
    // takes.
    sevra::tq61w::DeviceDataResult data;
    data.scene = probe.scene;
    data.pidNames = probe.pidNames;
    data.mcastRx = probe.mcastRx;
    data.hasMcastRx = sevra::hasStreamEntry(probe.mcastRx);
    // Registration comes first because reportDevice finds the scene by path. On refusal, complete
    // stays false, so discoveryTask logs the unit and removes a connection the probe opened
    // itself.
    if (!sevra::tq61w::registerDevice(probe.path, ctx, probe.pid, probe.check, probe.config, data)) {
        probe.failed = true;
        probe.failText = "register failed";
        logAt(FileLogger::Error, __LINE__, "[{}] could not be registered", name);
        return;
    }
    // Set right after the registration, so that trouble in the reports below can't make
    // discoveryTask remove the connection of a registered unit.
    probe.complete = true;
    tasks().track(probe.config.tcpCtx); // the unit's connection: the session's end removes it
    reportDevice(probe.path);
    if (data.hasMcastRx) {
        const auto route = sevra::streamRouteOf(probe.mcastRx, probe.path);
        send(rtmsg::buildAES67Dev(RtHeader(), route.stream), 1);
        send(rtmsg::buildAES67Route(RtHeader(), route), 1);
        logAt(FileLogger::Info, __LINE__, "Dev Route: [{}]({}) ----route--> {}({})", route.stream->devaddr, route.s_ch,
              name, route.r_ch);
    }
    // Comes after the report and route messages, and is not reached by a unit whose registration
    // was refused.
    markOnline(probe.path);
}

void TQ61wBox::reportDevice(const std::string& path)
{
    // Works on what is registered under the path, not on a probe, so a unit still being probed for
    // the first time has nothing to report.
    const auto snap = Model::find(path);
    if (!snap.scene)
        return;
    send(Model::report(path, *snap.scene, snap.pidList), 1);
}
