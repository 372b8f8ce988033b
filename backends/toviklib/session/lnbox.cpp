// The tovik session: GUI link, announcement, serial and network search, device table and reports.
#include "backends/toviklib/session/lnbox.h"

#include "backends/qimo/PortInUse.h"
#include "backends/qimo/UnitTargets.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/exchange/LnPortIo.h"
#include "backends/toviklib/image/ImageUpload.h"
#include "backends/toviklib/ln/LnCodeMaps.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "common/RtHeader.h"
#include "common/kyv/DeviceKey.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_read.h"
#include "platform/SerialPortList.h"

#include <algorithm>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <thread>

using tovik::ln::FrameItem;

namespace {

using Clock = tovik::LnClock::Clock;

double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

lnbox::lnbox(tovik::LnOptions options, PortManager& ports, qimo::DeviceTable& table, tovik::LnClock& clock)
    : RTPort("LnBox.Log", options.link, ports, options.logFolder), m_options(std::move(options)), m_ports(ports),
      m_table(table), m_clock(clock), m_loop(clock)
{
    initCodeMaps();
    logAt(FileLogger::Info, __LINE__, "lnbox start...");
}

lnbox::~lnbox()
{
    shutdown();
}

void lnbox::shutdown()
{
    // Loads and waits still running on port workers give up at their next look.
    m_running.store(0);
    m_loop.stop();
    closeLink();
    // Removing the ports wakes the jobs that wait on them and an import thread waiting for its replay.
    m_tasks.close();
    m_detached.waitAll();
}

void lnbox::initCodeMaps()
{
    tovik::ln::initCodeMaps();
}

uint8_t lnbox::peqToDevice(int gui)
{
    return tovik::ln::peqToDevice(gui);
}
uint8_t lnbox::peqToGui(int device)
{
    return tovik::ln::peqToGui(device);
}
uint8_t lnbox::hlpfToDevice(int gui)
{
    return tovik::ln::hlpfToDevice(gui);
}
uint8_t lnbox::hlpfToGui(int device)
{
    return tovik::ln::hlpfToGui(device);
}

int lnbox::run()
{
    if (!linkPort()) {
        // Without a link nothing can ever end the loop: stop here rather than run as an orphan.
        logAt(FileLogger::Error, __LINE__, "lnbox has no link to the GUI; its loop ends");
        m_running.store(0);
        return 0;
    }
    logAt(FileLogger::Info, __LINE__, "enable vol-> {}", tovik::g_volStart ? 1 : 0);
    logAt(FileLogger::Info, __LINE__, "enable volMs-> ({}ms)", tovik::g_volMs);
    // Fixed rates: each turn is due one period after the previous one's due time, whatever the
    // turn itself cost; a period of 0 polls every millisecond.
    m_loop.every(std::chrono::milliseconds(tovik::g_volMs), [this] { pollLevels(); });
    m_upkeepTimer = m_loop.every(tovik::LnClock::toDuration(kNetUpkeepSeconds), [this] { openNetPort(); });
    if (m_running.load() != 0)
        m_loop.run();
    return 0;
}

void lnbox::onConnectted()
{
    logAt(FileLogger::Info, __LINE__, "Connectted to RT (LnBox)...");
    const RtHeader header;
    const auto names = tovik::modelNames(tovik::g_langIdx);
    for (const auto& name : names)
        sendToGui(rtmsg::buildBindCfgs(header, tovik::kLnTypeWord, name));
    sendToGui(rtmsg::buildSupportUartKey(header, names));
    sendToGui(rtmsg::buildSupportNetKey(header, names));
}

void lnbox::onDisConnectted()
{
    logAt(FileLogger::Info, __LINE__, "lnbox stop1...");
    stop();
    m_running.store(0);
    m_loop.stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeats.clear();
    }
    logAt(FileLogger::Info, __LINE__, "lnbox stop2...\n");
}

void lnbox::onReadUseIp(const nlohmann::json& msg)
{
    const std::string ip = rtmsg::parseText(msg);
    logAt(FileLogger::Info, __LINE__, "\nRTCmd: set useIp={}", ip);
    if (!ip.empty() && !qimo::parseBindIp(ip))
        logAt(FileLogger::Warn, __LINE__, "useIp {} is no IPv4 address: no network search", ip);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_useIp = ip;
    }
    // The search starts on the new card at once, and every 1.5 s from then on.
    postToLoop([this] {
        openNetPort();
        m_loop.restart(m_upkeepTimer);
    });
}

void lnbox::onReadNetSearch(const nlohmann::json&) {}

void lnbox::onReadUartSearch(const nlohmann::json&)
{
    logAt(FileLogger::Info, __LINE__, "\nRTCmd: uart search");
    openUartPorts();
}

std::string lnbox::useIp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_useIp;
}

std::set<std::string> lnbox::heartbeats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heartbeats;
}

void lnbox::openUartPorts()
{
    std::list<std::string> names;
    if (m_options.serialPorts)
        names.assign(m_options.serialPorts->begin(), m_options.serialPorts->end());
    else
        names = platform::enumComPorts();
    for (const auto& name : names) {
        qimo::IoResult error;
        auto port = m_ports.createSerial(name, error);
        if (!port) {
            logAt(FileLogger::Error, __LINE__, "open {} failed. {}", name, error.text);
            continue;
        }
        if (port->inUse().load() != 0)
            continue;
        logAt(FileLogger::Info, __LINE__, "open {} succ. Goto Search", name);
        m_tasks.post(port, [this, port] { probeHead(port); });
    }
}

bool lnbox::appendCapped(const PortPtr& port, const std::string& bytes)
{
    const std::size_t held = port->buffer().size();
    if (tovik::appendCapped(*port, bytes, kBufferCap))
        return true;
    logLimited("buffer full " + port->key(), FileLogger::Warn, __LINE__,
               "{} receive buffer full ({} bytes): {} bytes dropped", port->key(), held, bytes.size());
    return false;
}

bool lnbox::stopping(const PortPtr& port) const
{
    return !isRunning() || !port || port->isStopped();
}

void lnbox::probeHead(const PortPtr& port)
{
    qimo::PortInUse busy(port);
    const auto& helper = port->helper();
    qimo::IoResult result;
    helper->write(tovik::ln::buildFrame(tovik::ln::reqHead(), 0, 2, 0), result);
    if (!result.failed()) {
        const auto deadline = m_clock.after(kSerialSearchSeconds);
        // The whole window is listened to (devices on one bus answer one after the other), but
        // waiting in poll, not spinning.
        while (m_clock.now() < deadline && !stopping(port)) {
            if (!m_clock.waitReadable(*port, deadline))
                continue;
            std::string chunk;
            helper->read(chunk, result);
            if (result.failed())
                break; // a hang-up or error is the port's end
            if (!chunk.empty())
                appendCapped(port, chunk);
        }
    }
    if (stopping(port))
        return;
    if (result.failed()) {
        logAt(FileLogger::Error, __LINE__, "{} rx failed on Search Head, res={}", port->key(), result.text);
        m_ports.removePort(port);
        return;
    }
    std::vector<FrameItem> list;
    const std::string error = tovik::takeFrames(*port, list);
    if (!error.empty()) {
        logAt(FileLogger::Error, __LINE__, "{} probe lnHead failed, res={}", port->key(), error);
        m_ports.removePort(port);
        return;
    }
    if (list.empty()) {
        logAt(FileLogger::Warn, __LINE__, "{} probe lnHead resList.size()==0...", port->key());
        m_ports.removePort(port);
        return;
    }
    for (const auto& item : list) {
        // A load that lost the port (it vanished) or a stop ends the search: nothing more to do here.
        if (stopping(port))
            return;
        if (item.code == 16) {
            if (auto reply = tovik::ln::parseHead(item.bytes))
                handleHead(port, *reply, "");
        } else if (item.code == 17) {
            continue;
        } else if (item.code == tovik::ln::kNoEnough) {
            m_ports.removePort(port);
            logAt(FileLogger::Warn, __LINE__, "{} probe lnHead LN_ERROR_NO_ENOUGH..., portCtxCounts={}", port->key(),
                  m_ports.portCount());
            return;
        } else {
            m_ports.removePort(port);
            logAt(FileLogger::Warn, __LINE__, "{} probe lnHead exception code={}..., portCtxCounts={}", port->key(),
                  item.code, m_ports.portCount());
            return;
        }
    }
}

std::string lnbox::broadcastAddress(const std::string& ip)
{
    const auto dot = ip.rfind('.');
    return (dot == std::string::npos ? ip : ip.substr(0, dot)) + ".255";
}

std::string lnbox::modelName(uint8_t type)
{
    return tovik::modelNameOf(type, tovik::g_langIdx);
}

std::string lnbox::makeAddress(const tovik::ln::DeviceInfo& head, const std::string& id)
{
    return tovik::lnAddress(modelName(head.type()), id);
}

qimo::DeviceTable::DevicePtr lnbox::registerDevice(const tovik::ln::HeadReply& reply)
{
    const std::string address = makeAddress(*reply.head, reply.ref.deviceId);
    auto device = qimo::GenericDevice::create(address);
    device->withLock([&](qimo::GenericDevice::Props& p) {
        p.set<HeadPtr>("head", reply.head);
        p.set<std::string>("ty1", tovik::kLnTypeWord);
        p.set<std::string>("ty2", modelName(reply.head->type()));
        p.set<std::string>("uaddr", reply.ref.deviceId);
        p.set<std::string>("caddr", address);
    });
    return m_table.insertIfAbsent(address, device);
}

bool lnbox::firstSighting(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sightLogged.insert(address).second;
}

int lnbox::loadAttempts(const std::string& address) const
{
    auto d = m_table.get(address);
    return d ? d->get<int>("loads") : 0;
}

void lnbox::handleHead(const PortPtr& port, const tovik::ln::HeadReply& reply, const std::string& senderIp)
{
    const bool network = !senderIp.empty();
    const std::string where = network ? senderIp : port->key();
    const auto& head = reply.head;
    const std::string address = makeAddress(*head, reply.ref.deviceId);
    const std::string name = head->name();
    if (!tovik::isKnownType(head->type())) {
        // Told to the GUI at every search, logged once: a foreign device stays foreign. Past the
        // first few hundred foreign addresses (a host making up ids) the lines are rate-limited.
        bool first = false, remembered = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            remembered = m_foreignLogged.count(address) != 0;
            if (!remembered && m_foreignLogged.size() < kForeignRemembered)
                first = m_foreignLogged.insert(address).second;
        }
        if (first)
            logAt(FileLogger::Error, __LINE__, "[{}], check DevType Failed !!!", name);
        else if (!remembered)
            logLimited("check DevType", FileLogger::Error, __LINE__, "[{}], check DevType Failed !!!", name);
        sendToGui(rtmsg::buildDeviceCheckTypeFailed(RtHeader(address), name));
        return;
    }
    if (auto known = m_table.get(address)) {
        // A lost device found again is reloaded through the port it answered on, so its network
        // address follows it (set on a network find, gone on a serial one).
        const bool lost = known->withLock([&](qimo::GenericDevice::Props& p) {
            if (!p.contains("HB"))
                return false;
            p.erase("HB");
            if (network)
                p.set<std::string>("NetIp", senderIp);
            else
                p.erase("NetIp");
            p.set<int>("loads", p.get<int>("loads") + 1);
            return true;
        });
        // Logged when it changes (found again after a loss), not at every search that sees it.
        if (firstSighting(address))
            logAt(network ? FileLogger::Warn : FileLogger::Debug, __LINE__,
                  "{}, probe lnHead. (Name={})/(caddr={}) is exist", where, name, address);
        if (lost)
            invokePreset(port, address, head->preset(), kSearchLoadSeconds);
        return;
    }
    auto device = registerDevice(reply);
    device->withLock([&](qimo::GenericDevice::Props& p) {
        if (network)
            p.set<std::string>("NetIp", senderIp);
        p.set<int>("loads", p.get<int>("loads") + 1);
    });
    firstSighting(address);

    auto header = kyv::dev_headers::create();
    const auto counts = tovik::countsOfType(head->type());
    header->stat = 0;
    header->vir = false;
    header->ty1 = tovik::kLnTypeWord;
    header->ty2 = modelName(head->type());
    header->addr = reply.ref.deviceId;
    header->name = name;
    header->pid = head->preset();
    header->ic = counts.inputs;
    header->oc = counts.outputs;
    sendToGui(rtmsg::buildPhyHeader(RtHeader(), header));
    if (network)
        logAt(FileLogger::Info, __LINE__,
              "{} Probe lnHead succ. Has a new device=({}), Type={}, CreateScenePid={}, CAddr={}", where, name,
              tovik::sigmaName(head->type()), head->preset(), address);
    else
        logAt(FileLogger::Detail, __LINE__,
              "{} probe lnHead succ. has a new device=({}), type={}, CreateScenePid={}, caddr={}", where, name,
              tovik::sigmaName(head->type()), head->preset(), address);
    // A serial load runs inside the search job (the bus stays busy until the device is read); a
    // network load only starts here and goes on beside the port's other jobs.
    invokePreset(port, address, head->preset(), kSearchLoadSeconds);
}

namespace {

// Marks the port busy for a scope and puts back what it found, so a load inside a search job
// leaves the search's mark in place.
class BusyScope
{
public:
    explicit BusyScope(const lnbox::PortPtr& port) : m_port(port), m_old(port->inUse().exchange(1)) {}
    ~BusyScope() { m_port->inUse().store(m_old); }
    bool wasBusy() const { return m_old != 0; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    lnbox::PortPtr m_port;
    uint8_t m_old;
};

// The address's type word, model and id; the model and id are read leniently (as the device key's
// readers do) where the address is no well-formed key.
std::vector<std::string> partsOf(const std::string& address)
{
    if (const auto key = kyv::DeviceKey::parse(address))
        return {key->type, key->model, key->address};
    return {address.substr(0, address.find('/')), kyv::DeviceKey::modelOf(address),
            kyv::DeviceKey::addressOf(address)};
}

} // namespace

void lnbox::invokePreset(const PortPtr& port, const std::string& address, uint8_t preset, double timeoutSeconds)
{
    auto device = m_table.get(address);
    if (!device || !port)
        return;
    HeadPtr head;
    bool network = false;
    // Preset byte, fresh image and port in one step: a setter never sees the number without its image.
    device->withLock([&](qimo::GenericDevice::Props& p) {
        head = p.get<HeadPtr>("head");
        if (head)
            head->setPreset(preset);
        p.set<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string(preset),
                                                       std::make_shared<tovik::ln::PresetParas>());
        p.set<PortPtr>("key_com", port);
        network = p.contains("NetIp");
    });
    if (!head)
        return;
    sendToGui(rtmsg::buildOnline(RtHeader(address), 1, 0));
    if (network) {
        startNetLoad(port, address, head, timeoutSeconds, false);
        return;
    }
    BusyScope busy(port);
    const ProbeResult result = probeData(port, address, timeoutSeconds);
    if (stopping(port))
        return;
    // A port that failed a read is gone (unplugged): it goes with the loss, even inside a search.
    finishLoad(port, address, head->name(), result, busy.wasBusy() && result.code != 1);
}

void lnbox::finishLoad(const PortPtr& port, const std::string& address, const std::string& name,
                       const ProbeResult& result, bool keepPort)
{
    if (result.code != 0) {
        checkHeartbeat(port, address, keepPort);
        if (result.code == 4)
            logAt(FileLogger::Error, __LINE__, "{} invoke preset timeout!!!\n", name);
        else
            logAt(FileLogger::Info, __LINE__, "{} invoke preset Error. {}\n", name, result.text);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeats.insert(address);
        m_dropWarned.erase(address);
    }
    logAt(FileLogger::Info, __LINE__, "[{}]. {} in HBList", name, address);
    logAt(FileLogger::Info, __LINE__, "{} invoke preset succ. uploadRtport\n", name);
    uploadRtport(address);
    sendToGui(rtmsg::buildPresetInvokeSucc(RtHeader(address)));
}

void lnbox::noteProbeFrame(const std::string& name, const std::string& frame, tovik::ln::ProbeProgress::Taken taken,
                           const std::string& text)
{
    using Taken = tovik::ln::ProbeProgress::Taken;
    switch (taken) {
        case Taken::Stored:
        case Taken::Name: logAt(FileLogger::Detail, __LINE__, "[->] ({}) {}", name, text); break;
        case Taken::OtherDevice:
            logAt(FileLogger::Debug, __LINE__, "frame of device {} dropped while probing {}",
                  tovik::ln::deviceId(frame), name);
            break;
        case Taken::ShortEntry: logAt(FileLogger::Debug, __LINE__, "({}) short preset entry dropped", name); break;
        case Taken::NotStored:
            logAt(FileLogger::Debug, __LINE__, "({}) reply of command {} not stored", name,
                  frame.size() > 6 ? static_cast<uint8_t>(frame[6]) : 0);
            break;
    }
}

lnbox::ProbeResult lnbox::probeData(const PortPtr& port, const std::string& address, double timeoutSeconds)
{
    auto device = m_table.get(address);
    if (!device)
        return {4, ""};
    std::string id;
    HeadPtr head;
    std::shared_ptr<tovik::ln::PresetParas> image;
    device->withLock([&](qimo::GenericDevice::Props& p) {
        id = p.get<std::string>("uaddr");
        head = p.get<HeadPtr>("head");
        if (head)
            image = p.get<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string(head->preset()));
    });
    if (!head || !image)
        return {4, ""};
    const auto start = m_clock.now();
    const std::string name = head->name();
    // Bytes of an earlier exchange must not be read as this answer.
    port->clearBuffer();
    qimo::IoResult io;
    if (!tovik::sendDevice(port, "",
                    tovik::ln::buildFrame(tovik::ln::reqScene(head->preset()), 0, 2, tovik::ln::deviceIdNumber(id)),
                    io))
        return {1, io.text};
    logAt(FileLogger::Detail, __LINE__, "{} waitting {}(s) on rx-bus...", port->key(), timeoutSeconds);
    logAt(FileLogger::Detail, __LINE__, "\n====> {}, pid={}, Start Probe lnData....", name, head->preset());

    ProbeResult result{4, ""};
    tovik::ln::ProbeProgress progress(id);
    const auto deadline = start + tovik::LnClock::toDuration(timeoutSeconds);
    while (m_clock.now() < deadline && !stopping(port)) {
        if (!m_clock.waitReadable(*port, deadline))
            continue;
        std::string bytes;
        if (!tovik::readSerial(port, bytes, io)) {
            port->clearBuffer();
            result = {1, io.text};
            break;
        }
        if (bytes.empty())
            continue; // split only when bytes arrived
        appendCapped(port, bytes);
        std::vector<FrameItem> list;
        const std::string error = tovik::takeFrames(*port, list);
        if (!error.empty()) {
            // One bad frame must not fail every later exchange on this port.
            port->clearBuffer();
            result = {2, error};
            break;
        }
        for (const auto& item : list) {
            if (item.bytes.size() < tovik::ln::kFrameOverhead)
                continue; // "no enough": wait for more
            std::string text;
            const auto taken =
                device->withLock([&](qimo::GenericDevice::Props&) { return progress.take(item.bytes, *image, text); });
            noteProbeFrame(name, item.bytes, taken, text);
        }
        if (progress.complete()) {
            device->set<std::vector<std::string>>("pid_list", progress.names());
            result = {0, ""};
            break;
        }
    }
    logAt(FileLogger::Detail, __LINE__, "****> {}, curPid={}, End Probe lnData!!!!, GenDevice Counts={}, UseTime={}(s)",
          name, head->preset(), m_table.size(), secondsBetween(start, m_clock.now()));
    return result;
}

void lnbox::uploadRtport(const std::string& address)
{
    const HeadPtr head = deviceHead(address);
    const auto image = presetParas(address);
    auto device = m_table.get(address);
    if (!head || !image || !device)
        return;
    const auto counts = tovik::countsOfType(head->type());
    // Built under the device's lock, so no setter changes the image half-way through.
    const std::string text = device->withLock([&](qimo::GenericDevice::Props& p) {
        return tovik::ln::uploadText(address, *image, counts.inputs, counts.outputs,
                                     p.get<std::vector<std::string>>("pid_list"));
    });
    // One write: the GUI never sees a device's parameters half-sent or mixed with another's.
    sendToGui(text);
}

void lnbox::pollLevels()
{
    for (const auto& address : heartbeats()) {
        auto device = m_table.get(address);
        if (!device)
            continue;
        PortPtr port;
        HeadPtr head;
        const bool lost = device->withLock([&](qimo::GenericDevice::Props& p) {
            port = p.get<PortPtr>("key_com");
            head = p.get<HeadPtr>("head");
            return p.contains("HB");
        });
        if (lost || !port || !head || port->isStopped() || !port->helper() || !port->helper()->isOpen())
            continue;
        // A request (with its pause) or a serial search or load holds the port: no level job this
        // period. A network search or load does not: the job waits behind the search's 100 ms.
        if (port->inUse().load() != 0)
            continue;
        {
            // One job per device at a time: a silent device must not pile up a job every period.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_levelJobs.insert(address).second)
                continue;
        }
        LevelJob job = makeJob(port, address, head);
        m_tasks.post(port, [this, job] { requestLevels(job); });
    }
}

lnbox::LevelJob lnbox::makeJob(const PortPtr& port, const std::string& address, const HeadPtr& head)
{
    LevelJob job;
    job.box = this;
    job.port = port;
    job.address = address;
    job.parts = partsOf(address);
    const auto counts = tovik::countsOfModel(job.parts.size() > 1 ? job.parts[1] : std::string(), tovik::g_langIdx);
    job.inputs = counts.inputs;
    job.outputs = counts.outputs;
    job.head = head;
    return job;
}

void lnbox::endLevelJob(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_levelJobs.erase(address);
}

void lnbox::requestLevels(const LevelJob& job)
{
    struct Done {
        lnbox* box;
        const std::string& address;
        ~Done() { box->endLevelJob(address); }
    } done{this, job.address};
    const PortPtr& port = job.port;
    if (stopping(port))
        return;
    auto device = m_table.get(job.address);
    if (!device)
        return;
    std::string netIp;
    const bool current = device->withLock([&](qimo::GenericDevice::Props& p) {
        netIp = p.get<std::string>("NetIp");
        return !p.contains("HB") && p.get<PortPtr>("key_com") == port;
    });
    if (!current)
        return; // lost (or moved) since the job was queued
    if (port->inUse().load() != 0) {
        logAt(FileLogger::Warn, __LINE__, "[{}]. {} is using. loss voltage request inQUE!!!", job.head->name(),
              port->key());
        return;
    }
    const std::string id = job.parts.size() > 2 ? job.parts[2] : std::string();
    qimo::IoResult io;
    if (!tovik::sendDevice(port, netIp, tovik::ln::buildFrame(tovik::ln::reqLevels(), 0, 2, tovik::ln::deviceIdNumber(id)),
                    io)) {
        logLimited("level request " + job.address, FileLogger::Warn, __LINE__, "[{}] level request failed. {}",
                   job.address, io.text);
        checkHeartbeat(port, job.address);
        return;
    }
    const bool heard = netIp.empty() ? serialLevels(job, id) : netLevels(job, netIp, id);
    if (!heard && !stopping(port))
        checkHeartbeat(port, job.address);
}

void lnbox::sendLevels(const LevelJob& job, const std::string& frame)
{
    const auto levels = tovik::ln::parseLevels(frame, job.inputs, job.outputs);
    std::vector<rtmsg::MeterEntry> meters;
    for (const auto& e : levels.entries) {
        rtmsg::MeterEntry m;
        m.drcFlag = e.dynamics != 0;
        m.voltage = std::min(e.level, kLevelCap);
        m.chaidx = e.channel;
        m.dir = e.output ? 1 : 0;
        meters.push_back(m);
    }
    sendToGui(rtmsg::buildVoltage(RtHeader(job.address), meters));
}

bool lnbox::serialLevels(const LevelJob& job, const std::string& id)
{
    const PortPtr& port = job.port;
    std::string buffer;
    bool heard = false;
    qimo::IoResult io;
    const auto deadline = m_clock.after(kLevelSeconds);
    while (m_clock.now() < deadline && !stopping(port)) {
        if (!m_clock.waitReadable(*port, deadline))
            continue;
        std::string bytes;
        if (!tovik::readSerial(port, bytes, io))
            break; // the port closed
        if (bytes.empty())
            continue;
        if (buffer.size() + bytes.size() > kBufferCap)
            break;
        buffer += bytes;
        std::vector<FrameItem> list;
        const std::string error = tovik::ln::splitFrames(buffer, list);
        for (const auto& item : list) {
            if (item.bytes.size() >= tovik::ln::kFrameOverhead && levelFrameHeard(job, item, id, heard))
                return true;
        }
        if (!error.empty()) {
            // Something came on the bus, but no frame: dropped, the device is not lost for it.
            logAt(FileLogger::Debug, __LINE__, "[{}] level reply dropped: {}", job.address, error);
            return true;
        }
    }
    return heard;
}

bool lnbox::levelFrameHeard(const LevelJob& job, const FrameItem& frame, const std::string& id, bool& heard)
{
    switch (tovik::classifyLevelFrame(frame, id)) {
        case tovik::LevelFrame::OtherDevice:
            logAt(FileLogger::Debug, __LINE__, "frame of device {} dropped while polling {}",
                  tovik::ln::deviceId(frame.bytes), id);
            return false;
        case tovik::LevelFrame::NotLevels:
            heard = true;
            logAt(FileLogger::Debug, __LINE__, "[{}] reply of command {} ({} bytes) is no level frame", job.address,
                  frame.code, frame.bytes.size());
            return false;
        case tovik::LevelFrame::Levels: break;
    }
    heard = true;
    sendLevels(job, frame.bytes);
    return true;
}

void lnbox::checkHeartbeat(const PortPtr& port, const std::string& address, bool keepPort)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeats.erase(address);
        m_sightLogged.erase(address); // the next search that finds it again says so
    }
    logAt(FileLogger::Error, __LINE__, "[{}] delete in HBList\n", address);
    auto device = m_table.get(address);
    HeadPtr head;
    if (device)
        device->withLock([&](qimo::GenericDevice::Props& p) {
            p.erase("key_com");
            p.set<bool>("HB", true);
            head = p.get<HeadPtr>("head");
        });
    sendToGui(rtmsg::buildHeartBeatTimeout(RtHeader(address)));
    logAt(FileLogger::Error, __LINE__, "{} volatge timeout!!!\n", head ? head->name() : address);
    bool used = keepPort;
    for (const auto& [key, other] : m_table.snapshot())
        used = used || other->get<PortPtr>("key_com") == port;
    if (!used) {
        m_ports.removePort(port);
        m_netLoads.forget(port.get());
        logAt(FileLogger::Error, __LINE__, "{}. No dev in bus. remove!!!\n", port->key());
    }
}

lnbox::HeadPtr lnbox::deviceHead(const std::string& address) const
{
    auto d = m_table.get(address);
    return d ? d->get<HeadPtr>("head") : nullptr;
}

std::shared_ptr<tovik::ln::PresetParas> lnbox::presetParas(const std::string& address) const
{
    auto d = m_table.get(address);
    if (!d)
        return nullptr;
    return d->withLock([](const qimo::GenericDevice::Props& p) {
        const auto* head = p.ptr<HeadPtr>("head");
        return head && *head ? p.get<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string((*head)->preset()))
                             : nullptr;
    });
}

lnbox::PortPtr lnbox::devicePort(const std::string& address) const
{
    auto d = m_table.get(address);
    return d ? d->get<PortPtr>("key_com") : nullptr;
}

std::vector<std::string> lnbox::presetNames(const std::string& address) const
{
    auto d = m_table.get(address);
    return d ? d->get<std::vector<std::string>>("pid_list") : std::vector<std::string>{};
}

std::string lnbox::netIp(const std::string& address) const
{
    auto d = m_table.get(address);
    return d ? d->get<std::string>("NetIp") : std::string();
}

bool lnbox::isVirtual(const std::string& address) const
{
    auto d = m_table.get(address);
    return d && d->has("isvir");
}

bool lnbox::isNetDevice(const std::string& address) const
{
    auto d = m_table.get(address);
    return d && d->has("NetIp");
}
