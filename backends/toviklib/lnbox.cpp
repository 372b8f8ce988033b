// The tovik session: GUI link, announcement, serial and network search, device table and reports.
#include "backends/toviklib/lnbox.h"

#include "backends/sevralib/qimo/PortInUse.h"
#include "backends/sevralib/qimo/UnitTargets.h"
#include "backends/toviklib/LnModels.h"
#include "backends/toviklib/TovikSettings.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "common/RtHeader.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_read.h"
#include "platform/SerialPortList.h"

#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <thread>

using tovik::ln::FrameItem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The cast cuts to whole milliseconds and the 1 rounds up again: 2.7 ms left gives 3, so a wait
// does not end just short of the deadline. A passed deadline gives 0 rather than a negative time,
// as does a rest below 1 ms.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left) + 1;
}

struct CodeMaps {
    std::map<int, uint8_t> peqToDevice, peqToGui, hlpfToDevice, hlpfToGui;
};

// Built on first use, so it exists whatever the order of static initialisation. initCodeMaps fills
// it once and the lookups read it without a lock, so a later write would race with them.
CodeMaps& codeMaps()
{
    static CodeMaps g_maps;
    return g_maps;
}

std::once_flag g_mapsOnce;

// find leaves the map as it is, where operator[] would add an entry. 0 is also a real code (0
// pairs with 0), so a caller cannot tell it from a missing one.
uint8_t lookup(const std::map<int, uint8_t>& m, int code)
{
    const auto it = m.find(code);
    return it == m.end() ? 0 : it->second;
}

} // namespace

// The base class is built first and reads options.link and options.logFolder; only then is options
// moved into m_options. Reading options after that move would find emptied members.
lnbox::lnbox(tovik::LnOptions options, PortManager& ports, qimo::DeviceTable& table)
    : RTPort("LnBox.Log", options.link, ports, options.logFolder),
      m_options(std::move(options)),
      m_ports(ports),
      m_table(table)
{
    initCodeMaps();
    logAt(FileLogger::Info, __LINE__, "lnbox start...");
}

lnbox::~lnbox()
{
    // Handlers use this object's members: the link must be quiet before they go.
    closeLink();
}

void lnbox::initCodeMaps()
{
    std::call_once(g_mapsOnce, [] {
        CodeMaps& m = codeMaps();
        for (int i = 0; i <= 5; ++i) {
            m.peqToDevice[i] = static_cast<uint8_t>(i);
            m.peqToGui[i] = static_cast<uint8_t>(i);
        }
        // GUI code first. Codes 2 to 8 shift down by one and 10 to 20 by two, because 1 and 9 have
        // no device code: GUI 10 is device 8, and device 8 leads back to 10.
        const std::pair<int, int> hlpf[] = {{0, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 5},   {7, 6},
                                            {8, 7},   {10, 8},  {11, 9},  {12, 10}, {13, 11}, {14, 12}, {15, 13},
                                            {16, 14}, {17, 15}, {18, 16}, {19, 17}, {20, 18}};
        for (const auto& [gui, device] : hlpf) {
            m.hlpfToDevice[gui] = static_cast<uint8_t>(device);
            m.hlpfToGui[device] = static_cast<uint8_t>(gui);
        }
    });
}

// Until initCodeMaps has run, which the constructor sees to, these four lookups give 0 for every
// code.
uint8_t lnbox::peqToDevice(int gui) { return lookup(codeMaps().peqToDevice, gui); }
uint8_t lnbox::peqToGui(int device) { return lookup(codeMaps().peqToGui, device); }
uint8_t lnbox::hlpfToDevice(int gui) { return lookup(codeMaps().hlpfToDevice, gui); }
uint8_t lnbox::hlpfToGui(int device) { return lookup(codeMaps().hlpfToGui, device); }

// Runs on the calling thread: links to the GUI, then wakes about once a millisecond to see which
// job is due. The loop ends once m_running is 0, which onDisConnectted sets when the link goes.
int lnbox::run()
{
    if (!linkPort()) {
        // Without a link nothing can ever end the loop: stop here rather than run as an orphan.
        logAt(FileLogger::Error, __LINE__, "lnbox has no link to the GUI; its loop ends");
        m_running.store(0);
        return 0;
    }
    // Read once, so a later change of g_volMs does not reach a running loop. 50 ms gives 0.05 s.
    const double period = tovik::g_volMs / 1000.0;
    logAt(FileLogger::Info, __LINE__, "enable vol-> {}", tovik::g_volStart ? 1 : 0);
    logAt(FileLogger::Info, __LINE__, "enable volMs-> ({}ms)", tovik::g_volMs);
    auto lastPoll = Clock::now();
    auto lastUpkeep = Clock::now();
    while (m_running.load() != 0) {
        std::this_thread::sleep_until(Clock::now() + std::chrono::milliseconds(1));
        if (secondsSince(lastPoll) >= period) {
            pollLevels();
            // Taken after the call, so the period runs from its end and a slow round is not
            // followed by a burst of catch-up calls.
            lastPoll = Clock::now();
        }
        if (secondsSince(lastUpkeep) >= kNetUpkeepSeconds) {
            // Repeats the network search at this interval; the first one comes a full interval
            // after the start, not at once.
            openNetPort();
            lastUpkeep = Clock::now();
        }
    }
    return 0;
}

void lnbox::onConnectted()
{
    logAt(FileLogger::Info, __LINE__, "Connectted to RT (LnBox)...");
    const RtHeader header;
    // makeAddress uses the same g_langIdx, so the names announced here match the model part of the
    // device addresses.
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
    // A bad address is stored all the same. openNetPort checks it again and does nothing with it,
    // so the search under an earlier good address stops as well.
    if (!ip.empty() && !qimo::parseBindIp(ip))
        logAt(FileLogger::Warn, __LINE__, "useIp {} is no IPv4 address: no network search", ip);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_useIp = ip;
}

void lnbox::onReadNetSearch(const nlohmann::json&) {}

void lnbox::onReadUartSearch(const nlohmann::json&)
{
    logAt(FileLogger::Info, __LINE__, "\nRTCmd: uart search");
    openUartPorts();
}

std::string lnbox::useIp() const
{
    // Returns a copy made under the lock, since onReadUseIp may replace the text while another
    // thread is reading it.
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
    // A given list replaces the system's ports, even when it is empty.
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
        // Nonzero means a job is already at work on this port; a second probe would compete with
        // it for the incoming bytes.
        if (port->inUse().load() != 0)
            continue;
        logAt(FileLogger::Info, __LINE__, "open {} succ. Goto Search", name);
        // The ports are stopped before this object goes (main, tests), so `this` outlives the job.
        port->post([this, port] { probeHead(port); });
    }
}

// Takes a chunk whole or not at all, so a frame is not cut in the middle of a chunk by the limit.
// A chunk that brings the buffer exactly to kBufferCap still fits.
bool lnbox::appendCapped(const PortPtr& port, const std::string& bytes)
{
    const std::size_t held = port->buffer().size();
    if (held + bytes.size() <= kBufferCap) {
        port->append(bytes);
        return true;
    }
    logAt(FileLogger::Warn, __LINE__, "{} receive buffer full ({} bytes): {} bytes dropped", port->key(), held,
          bytes.size());
    return false;
}

// Finds out what sits on a serial port and keeps or removes the port by the answer. It sends a
// head request, gathers bytes for kSerialSearchSeconds, cuts them into frames and hands the heads
// to handleHead. A failed write or read, a framing error, an unfinished frame or an unexpected
// command removes the port.
void lnbox::probeHead(const PortPtr& port)
{
    qimo::PortInUse busy(port);
    const auto& helper = port->helper();
    qimo::IoResult result;
    // Id 0 goes out because the device's own id is not known yet; it comes from bytes 3 to 5 of
    // the reply.
    helper->write(tovik::ln::buildFrame(tovik::ln::reqHead(), 0, 2, 0), result);
    if (!result.failed()) {
        const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                 std::chrono::duration<double>(kSerialSearchSeconds));
        // The whole window is listened to (devices on one bus answer one after the other), but
        // waiting in poll, not spinning.
        while (Clock::now() < deadline) {
            helper->waitReadable(msLeft(deadline));
            std::string chunk;
            helper->read(chunk, result);
            if (result.failed())
                break;  // a hang-up or error is the port's end
            if (!chunk.empty())
                appendCapped(port, chunk);
        }
    }
    if (result.failed()) {
        logAt(FileLogger::Error, __LINE__, "{} rx failed on Search Head, res={}", port->key(), result.text);
        m_ports.removePort(port);
        return;
    }
    std::string copy = port->buffer();
    const std::size_t before = copy.size();
    std::vector<FrameItem> list;
    // The frames are cut from a copy, and the port then drops as many bytes as the copy lost: with
    // 100 before and 15 left, 85 are consumed.
    const std::string error = tovik::ln::splitFrames(copy, list);
    port->consume(before - copy.size());
    // Tested before the list is used, so heads that came ahead of a framing fault are not
    // registered either.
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
        if (item.code == 16) {
            if (auto reply = tovik::ln::parseHead(item.bytes))
                handleHead(port, *reply, "");
        } else if (item.code == 17) {
            // Level replies carry no head, but they do not speak against the port.
            continue;
        } else if (item.code == tovik::ln::kNoEnough) {
            // A silent port ends here, because an empty buffer gives the list the one entry {0,
            // ""}. So does a head followed by 12 or more bytes of an unfinished frame, but that
            // head has been handled by then.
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

// run() calls this at each interval, so it leaves quietly when there is no usable address or when
// the port is still busy with the search before.
void lnbox::openNetPort()
{
    const std::string ip = useIp();
    if (ip.empty() || !qimo::parseBindIp(ip))
        return;
    // bindIp changes the local address alone; the check above and the broadcast address still go
    // by useIp.
    const std::string local = m_options.bindIp.empty() ? ip : m_options.bindIp;
    qimo::IoResult error;
    auto port = m_ports.createUdp(tovik::LnOptions::kLocalPort, local, error);
    if (!port) {
        logAt(FileLogger::Error, __LINE__, "Create NetPort Failed. {}", error.text);
        return;
    }
    if (port->inUse().load() != 0)
        return;
    port->post([this, port] { netSearch(port); });
}

std::string lnbox::broadcastAddress(const std::string& ip)
{
    const auto dot = ip.rfind('.');
    return (dot == std::string::npos ? ip : ip.substr(0, dot)) + ".255";
}

// Sends the head request to the targets and gathers the answers by sender until the window closes.
// A sender is marked once its bytes form one head, and the marked ones go to handleHead after the
// wait. The busy mark keeps openNetPort from starting a second search meanwhile.
void lnbox::netSearch(const PortPtr& port)
{
    qimo::PortInUse busy(port);
    const auto& helper = port->helper();
    std::vector<qimo::DiscoveryTarget> targets;
    // A given target list replaces the broadcast; an empty one sends nothing and skips the wait.
    if (m_options.discovery)
        targets = *m_options.discovery;
    else
        targets.push_back({broadcastAddress(useIp()), tovik::LnOptions::kDevicePort});
    const std::string request = tovik::ln::buildFrame(tovik::ln::reqHead(), 0, 2, 0);
    const auto start = Clock::now();
    for (const auto& t : targets) {
        qimo::IoResult sent;
        helper->sendTo(request, sent, t.ip, t.port);
        if (sent.failed())
            logAt(FileLogger::Warn, __LINE__, "head search to {}:{} failed. {}", t.ip, t.port, sent.text);
    }
    if (targets.empty())
        return;

    std::map<std::string, std::string> buffers;  // per sender, for this search only
    std::set<std::string> marked;
    const auto deadline = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(kNetSearchSeconds));
    while (Clock::now() < deadline) {
        helper->waitReadable(msLeft(deadline));
        std::string data, sender;
        uint16_t senderPort = 0;
        qimo::IoResult got;
        helper->receiveFrom(data, got, sender, senderPort);
        if (got.code <= 0 || data.empty())
            continue;
        std::string& buffer = buffers[sender];
        if (buffer.size() + data.size() > kBufferCap) {
            logAt(FileLogger::Warn, __LINE__, "[{}] search answer over {} bytes: dropped", sender, kBufferCap);
            continue;
        }
        buffer += data;
        if (marked.count(sender))
            continue;
        // splitFrames removes what it cuts, and parseHead below needs the bytes from the start,
        // hence the copy.
        std::string copy = buffer;
        std::vector<FrameItem> list;
        tovik::ln::splitFrames(copy, list);
        // An incomplete answer is listed with code 0 and waits for the sender's next datagram. A
        // buffer that already holds two frames does not match either.
        if (list.size() == 1 && list[0].code == 16) {
            marked.insert(sender);
            logAt(FileLogger::Info, __LINE__, "[{}] Net Serach first succ...", sender);
        }
    }
    logAt(FileLogger::Info, __LINE__, "[xxx.xxx.xxx.xxx] Net Serach second succ...");
    for (const auto& sender : marked) {
        // The buffer may have grown since it was marked, but it still starts with the head, and
        // parseHead copies no more than the length claimed there.
        if (auto reply = tovik::ln::parseHead(buffers[sender]))
            handleHead(port, *reply, sender);
    }
}

std::string lnbox::modelName(uint8_t type) { return tovik::modelNameOf(type, tovik::g_langIdx); }

// The name depends on g_langIdx, and so does the address built from it. If the form changed while
// devices are in the table, a repeated answer would get another address and pass for a new device.
std::string lnbox::makeAddress(const tovik::ln::DeviceInfo& head, const std::string& id)
{
    return tovik::lnAddress(modelName(head.type()), id);
}

qimo::DeviceTable::DevicePtr lnbox::registerDevice(const tovik::ln::HeadReply& reply)
{
    const std::string address = makeAddress(*reply.head, reply.ref.deviceId);
    auto device = qimo::GenericDevice::create(address);
    // Filled before the insert, so a thread that finds this device in the table sees these values
    // complete.
    device->withLock([&](qimo::GenericDevice::Props& p) {
        p.set<HeadPtr>("head", reply.head);
        p.set<std::string>("ty1", tovik::kLnTypeWord);
        p.set<std::string>("ty2", modelName(reply.head->type()));
        p.set<std::string>("uaddr", reply.ref.deviceId);
        p.set<std::string>("caddr", address);
    });
    return m_table.insertIfAbsent(address, device);
}

// Both searches end here, told apart by senderIp, which is empty for a serial port. An unknown
// type is reported to the GUI and goes no further, an address already in the table is merely
// logged, and a new device is entered in the table and then announced.
void lnbox::handleHead(const PortPtr& port, const tovik::ln::HeadReply& reply, const std::string& senderIp)
{
    const bool network = !senderIp.empty();
    const std::string where = network ? senderIp : port->key();
    const auto& head = reply.head;
    const std::string address = makeAddress(*head, reply.ref.deviceId);
    const std::string name = head->name();
    // Must come before the table is touched: an unknown type has no model name, so its address
    // would have an empty model part.
    if (!tovik::isKnownType(head->type())) {
        logAt(FileLogger::Error, __LINE__, "[{}], check DevType Failed !!!", name);
        sendToGui(rtmsg::buildDeviceCheckTypeFailed(RtHeader(address), name));
        return;
    }
    // The network search repeats, so a device answers again and again; this keeps it from being
    // announced each time.
    if (m_table.contains(address)) {
        logAt(network ? FileLogger::Warn : FileLogger::Debug, __LINE__, "{}, probe lnHead. (Name={})/(caddr={}) is exist",
              where, name, address);
        return;
    }
    auto device = registerDevice(reply);
    // isNetDevice goes by the presence of this key, so it is left unset for a serial device.
    if (network)
        device->set<std::string>("NetIp", senderIp);

    auto header = kyv::dev_headers::create();
    const auto counts = tovik::countsOfType(head->type());
    header->stat = 0;
    header->vir = false;
    header->ty1 = tovik::kLnTypeWord;
    header->ty2 = modelName(head->type());
    // The bare id, not the full address: ty1, ty2 and addr hold the three parts that makeAddress
    // joins.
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
}

void lnbox::pollLevels() {}

lnbox::HeadPtr lnbox::deviceHead(const std::string& address) const
{
    auto d = m_table.get(address);
    // Null when the address is not in the table, so the caller must test the result.
    return d ? d->get<HeadPtr>("head") : nullptr;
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
    // The key's presence decides, not its value: a stored false would still read as virtual.
    return d && d->has("isvir");
}

bool lnbox::isNetDevice(const std::string& address) const
{
    auto d = m_table.get(address);
    return d && d->has("NetIp");
}
