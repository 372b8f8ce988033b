// lnbox on the shared UDP port: the network search, device loads that wait beside the level polls,
// and the level exchange. Every datagram is taken only from the address and port it belongs to,
// and one that does not parse is dropped on its own.
#include "backends/toviklib/session/lnbox.h"

#include "backends/qimo/DeviceExchange.h"
#include "backends/toviklib/exchange/LnPortIo.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "common/RtHeader.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <map>
#include <set>
#include <utility>

using tovik::ln::FrameItem;

namespace {

using Clock = tovik::LnClock::Clock;

// A flood of distinct senders in one search window costs at most this much.
constexpr std::size_t kMaxAnswersPerSearch = 1024;

} // namespace

// --- the search ---

void lnbox::openNetPort()
{
    const std::string ip = useIp();
    if (ip.empty() || !qimo::parseBindIp(ip))
        return;
    const std::string local = m_options.bindIp.empty() ? ip : m_options.bindIp;
    qimo::IoResult error;
    auto port = m_ports.createUdp(tovik::LnOptions::kLocalPort, local, error);
    if (!port) {
        std::string text = local + ":" + std::to_string(tovik::LnOptions::kLocalPort) + " " + error.text;
        if (error.code == EADDRINUSE)
            text += " (another program holds the port: no network search)";
        bool fresh = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            fresh = m_netPortError != text;
            m_netPortError = text;
        }
        // Said once, not at every upkeep: it stays so until the other program lets go.
        if (fresh)
            logAt(FileLogger::Error, __LINE__, "Create NetPort Failed. {}", text);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_netPortError.empty())
            logAt(FileLogger::Info, __LINE__, "NetPort {} open", port->key());
        m_netPortError.clear();
    }
    if (port->inUse().load() != 0)
        return;
    if (m_netLoads.beginSearch(port))
        m_tasks.post(port, [this, port] { netSearch(port); });
}

void lnbox::netSearch(const PortPtr& port)
{
    struct Searching {
        tovik::NetLoads& loads;
        const PortPtr& port;
        ~Searching() { loads.endSearch(port.get()); }
    } searching{m_netLoads, port};

    std::vector<qimo::DiscoveryTarget> targets;
    if (m_options.discovery)
        targets = *m_options.discovery;
    else
        targets.push_back({broadcastAddress(useIp()), tovik::LnOptions::kDevicePort});
    const std::string request = tovik::ln::buildFrame(tovik::ln::reqHead(), 0, 2, 0);
    const auto start = m_clock.now();
    for (const auto& t : targets) {
        const qimo::IoResult sent = qimo::sendToDevice(port, request, t.ip, t.port);
        if (sent.failed())
            logLimited("head search " + t.ip, FileLogger::Warn, __LINE__, "head search to {}:{} failed. {}", t.ip,
                       t.port, sent.text);
    }
    if (targets.empty())
        return;

    // The first datagram of a sender that is one whole head frame answers for it; everything else a
    // sender sends in the window is dropped datagram by datagram, so junk never hides a head.
    std::map<std::string, Answer> answers; // by sender address, in ascending order
    const auto deadline = start + tovik::LnClock::toDuration(kNetSearchSeconds);
    while (m_clock.now() < deadline && !stopping(port)) {
        if (!m_clock.waitReadable(*port, deadline))
            continue;
        for (int n = 0; n < qimo::kDrainPerWake; ++n) {
            const qimo::Datagram d = qimo::receiveDatagram(port);
            if (d.result.code <= 0 || d.data.empty())
                break;
            const std::string& sender = d.senderIp;
            if (m_netLoads.route(port.get(), sender, d.senderPort, d.data) || answers.count(sender))
                continue;
            if (answers.size() >= kMaxAnswersPerSearch) {
                logLimited("search answers", FileLogger::Warn, __LINE__,
                           "[{}] search answer dropped: {} senders answered already", sender, answers.size());
                continue;
            }
            std::vector<FrameItem> frames;
            if (!tovik::ln::splitDatagram(d.data, frames) || frames.size() != 1 || frames[0].code != 16)
                continue;
            if (auto reply = tovik::ln::parseHead(frames[0].bytes))
                answers.emplace(sender, Answer{sender, *reply});
        }
    }
    if (stopping(port))
        return;

    std::vector<Answer> list;
    bool newSender = false;
    {
        std::set<std::string> now;
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto& [ip, a] : answers) {
            now.insert(ip);
            // Said when a sender starts to answer, not at every search it answers.
            if (!m_answering.count(ip)) {
                logAt(FileLogger::Info, __LINE__, "[{}] Net Serach first succ...", ip);
                newSender = true;
            }
            list.push_back(std::move(a));
        }
        m_answering.swap(now);
    }
    if (newSender)
        logAt(FileLogger::Info, __LINE__, "[xxx.xxx.xxx.xxx] Net Serach second succ...");
    handleAnswers(port, std::move(list));
}

void lnbox::handleAnswers(const PortPtr& port, std::vector<Answer> answers)
{
    // Devices that are known and not lost cost nothing; the ones to load wait their turn, those
    // tried least often first, so a host that keeps answering without a device behind it never
    // holds the turn of a real one.
    std::vector<std::pair<int, const Answer*>> loads;
    for (const auto& a : answers) {
        if (stopping(port))
            return;
        const std::string address = makeAddress(*a.reply.head, a.reply.ref.deviceId);
        const auto known = m_table.get(address);
        if (!tovik::isKnownType(a.reply.head->type()) || (known && !known->has("HB"))) {
            handleHead(port, a.reply, a.ip);
            continue;
        }
        loads.emplace_back(loadAttempts(address), &a);
    }
    std::stable_sort(loads.begin(), loads.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t i = 0; i < loads.size() && i < kLoadsPerSearch; ++i) {
        if (stopping(port))
            return;
        handleHead(port, loads[i].second->reply, loads[i].second->ip);
    }
    if (loads.size() > kLoadsPerSearch)
        logLimited("loads deferred", FileLogger::Warn, __LINE__,
                   "{} more devices answered than one search loads ({} at most): left to the next searches",
                   loads.size() - kLoadsPerSearch, kLoadsPerSearch);
}

// --- loads ---

void lnbox::startNetLoad(const PortPtr& port, const std::string& address, const HeadPtr& head, double timeoutSeconds,
                         bool keepPort)
{
    auto device = m_table.get(address);
    if (!device || !head)
        return;
    auto load = std::make_shared<tovik::NetLoads::Load>(device->get<std::string>("uaddr"));
    load->address = address;
    load->name = head->name();
    load->preset = head->preset();
    load->device = device;
    load->keepPort = keepPort;
    device->withLock([&](qimo::GenericDevice::Props& p) {
        load->id = p.get<std::string>("uaddr");
        load->ip = p.get<std::string>("NetIp");
        load->image = p.get<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string(load->preset));
    });
    if (!load->image) {
        finishLoad(port, address, load->name, {4, ""}, keepPort);
        return;
    }
    load->start = m_clock.now();
    load->deadline = load->start + tovik::LnClock::toDuration(timeoutSeconds);
    qimo::IoResult io;
    if (!tovik::sendDevice(
            port, load->ip,
            tovik::ln::buildFrame(tovik::ln::reqScene(load->preset), 0, 2, tovik::ln::deviceIdNumber(load->id)), io)) {
        finishLoad(port, address, load->name, {1, io.text}, keepPort);
        return;
    }
    logAt(FileLogger::Detail, __LINE__, "{} waitting {}(s) on rx-bus...", port->key(), timeoutSeconds);
    logAt(FileLogger::Detail, __LINE__, "\n====> {}, pid={}, Start Probe lnData....", load->name, load->preset);
    // A new load of the same device (a recall during a load) takes the old one's place.
    if (m_netLoads.add(port, load))
        m_tasks.post(port, [this, port] { pumpNetLoads(port); });
}

bool lnbox::feedLoad(tovik::NetLoads::Load& load)
{
    for (const auto& datagram : m_netLoads.takeInbox(load)) {
        std::vector<FrameItem> frames;
        if (!tovik::ln::splitDatagram(datagram, frames)) {
            logAt(FileLogger::Debug, __LINE__, "({}) {} bytes that are no frames dropped", load.name, datagram.size());
            continue;
        }
        for (const auto& f : frames) {
            std::string text;
            const auto taken = load.device->withLock(
                [&](qimo::GenericDevice::Props&) { return load.progress.take(f.bytes, *load.image, text); });
            noteProbeFrame(load.name, f.bytes, taken, text);
            if (load.progress.complete())
                return true;
        }
    }
    return false;
}

void lnbox::pumpNetLoads(const PortPtr& port)
{
    for (;;) {
        if (stopping(port)) {
            // The program ends: the loads end with it, nothing more is said about them.
            m_netLoads.forget(port.get());
            return;
        }
        const auto loads = m_netLoads.loadsOf(port.get());
        if (!loads)
            return;
        const auto now = m_clock.now();
        for (const auto& load : *loads) {
            const bool complete = feedLoad(*load);
            if (!complete && now < load->deadline)
                continue;
            m_netLoads.remove(port.get(), load);
            if (complete)
                load->device->set<std::vector<std::string>>("pid_list", load->progress.names());
            logAt(FileLogger::Detail, __LINE__,
                  "****> {}, curPid={}, End Probe lnData!!!!, GenDevice Counts={}, UseTime={}(s)", load->name,
                  load->preset, m_table.size(), std::chrono::duration<double>(m_clock.now() - load->start).count());
            finishLoad(port, load->address, load->name, complete ? ProbeResult{0, ""} : ProbeResult{4, ""},
                       load->keepPort);
        }
        const auto earliest = m_netLoads.nextDeadline(port.get());
        if (!earliest)
            return;
        // Level polls, requests and searches of the port go first; the loads carry on after them.
        if (port->hasQueuedTasks()) {
            m_tasks.post(port, [this, port] { pumpNetLoads(port); });
            return;
        }
        if (!m_clock.waitReadable(*port, *earliest))
            continue;
        for (int n = 0; n < qimo::kDrainPerWake; ++n) {
            const qimo::Datagram d = qimo::receiveDatagram(port);
            if (d.result.code <= 0 || d.data.empty())
                break;
            if (!m_netLoads.route(port.get(), d.senderIp, d.senderPort, d.data))
                logAt(FileLogger::Debug, __LINE__, "{} bytes from {}:{} dropped: no load waits for them", d.data.size(),
                      d.senderIp, d.senderPort);
        }
    }
}

std::size_t lnbox::netLoads(const PortPtr& port) const
{
    return m_netLoads.count(port.get());
}

// --- levels ---

bool lnbox::netLevels(const LevelJob& job, const std::string& netIp, const std::string& id)
{
    const PortPtr& port = job.port;
    bool heard = false;
    const auto deadline = m_clock.after(kLevelSeconds);
    while (m_clock.now() < deadline && !stopping(port)) {
        if (!m_clock.waitReadable(*port, deadline))
            continue;
        for (int n = 0; n < qimo::kDrainPerWake; ++n) {
            const qimo::Datagram d = qimo::receiveDatagram(port);
            if (d.result.failed())
                return heard; // the port closed
            if (d.result.code <= 0 || d.data.empty())
                break;
            if (d.senderIp != netIp || d.senderPort != tovik::ln::kDevicePort) {
                // The UDP port is shared: only the device's own address and port answer for it.
                if (!m_netLoads.route(port.get(), d.senderIp, d.senderPort, d.data))
                    logAt(FileLogger::Debug, __LINE__, "{} bytes from {}:{} dropped while polling {}", d.data.size(),
                          d.senderIp, d.senderPort, job.address);
                continue;
            }
            std::vector<FrameItem> frames;
            if (!tovik::ln::splitDatagram(d.data, frames)) {
                logAt(FileLogger::Debug, __LINE__, "[{}] {} bytes that are no frames dropped", job.address,
                      d.data.size());
                continue;
            }
            for (const auto& f : frames) {
                if (levelFrameHeard(job, f, id, heard))
                    return true;
            }
        }
    }
    return heard;
}
