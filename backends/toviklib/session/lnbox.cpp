// The tovik session: GUI link, announcement, run loop and device table; the device work is in the
// lnbox*.cpp files beside it, one concern each.
#include "backends/toviklib/session/lnbox.h"

#include "backends/qimo/PortInUse.h"
#include "backends/qimo/UnitTargets.h"
#include "backends/toviklib/exchange/LnPortIo.h"
#include "backends/toviklib/image/ImageUpload.h"
#include "backends/toviklib/ln/LnCodeMaps.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "backends/toviklib/session/TovikSettings.h"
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

// The base class is initialised first, so it reads options.link and options.logFolder before
// m_options takes over the contents of options.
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
    // This wait has to come last: a detached thread may be blocked on a port or on the loop, and
    // only the steps above let it finish.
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

// Blocks the calling thread until the loop is stopped. Each call that finds a link adds two more
// timers to m_loop, so call it once per session.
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
    // The timer's number is kept because onReadUseIp() restarts this timer when the address
    // changes.
    m_upkeepTimer = m_loop.every(tovik::LnClock::toDuration(kNetUpkeepSeconds), [this] { openNetPort(); });
    // A disconnect may already have cleared the flag. One that comes just after this check is
    // caught too, because a stopped PeriodicLoop returns from run() at once.
    if (m_running.load() != 0)
        m_loop.run();
    return 0;
}

// Announces the models to the GUI: one bind message per name, then the whole list for serial and
// for network. The names depend on g_langIdx, so applySettings() must run before the link
// connects.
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

// Ends the session when the GUI goes: the stopped loop lets run() return, and it cannot be started
// again. The detached threads are not waited for here; shutdown() does that.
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
    // A bad address only causes the warning; it still replaces the old one below, and the task is
    // still posted.
    if (!ip.empty() && !qimo::parseBindIp(ip))
        logAt(FileLogger::Warn, __LINE__, "useIp {} is no IPv4 address: no network search", ip);
    {
        // The address is stored before the task is queued, so a useIp() call made from the task
        // returns the new value.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_useIp = ip;
    }
    // The search starts on the new card at once, and every 1.5 s from then on.
    postToLoop([this] {
        openNetPort();
        // Counts a full period from this search. If the next turn was due in 0.2 s, it moves to
        // 1.5 s from now, so two searches do not follow closely.
        m_loop.restart(m_upkeepTimer);
    });
}

// The GUI's request has no effect here; openNetPort() runs on the upkeep timer and after a new
// useIp.
void lnbox::onReadNetSearch(const nlohmann::json&) {}

void lnbox::onReadUartSearch(const nlohmann::json&)
{
    logAt(FileLogger::Info, __LINE__, "\nRTCmd: uart search");
    // Runs on the thread that delivers the message, not through postToLoop() as the network search
    // does.
    openUartPorts();
}

std::string lnbox::useIp() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_useIp;
}

// Returns a copy made under the lock, so the caller can walk it while other threads change the
// set.
std::set<std::string> lnbox::heartbeats() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_heartbeats;
}

bool lnbox::appendCapped(const PortPtr& port, const std::string& bytes)
{
    // Read before the append, so the log line shows how full the buffer was when the bytes
    // arrived.
    const std::size_t held = port->buffer().size();
    if (tovik::appendCapped(*port, bytes, kBufferCap))
        return true;
    // The port's key is part of the limiter's key, so a flood on one port does not silence the
    // warning for another.
    logLimited("buffer full " + port->key(), FileLogger::Warn, __LINE__,
               "{} receive buffer full ({} bytes): {} bytes dropped", port->key(), held, bytes.size());
    return false;
}

// Long jobs on a port poll this to know when to give up. A null port counts as stopping, and it is
// tested before isStopped() is called on it.
bool lnbox::stopping(const PortPtr& port) const
{
    return !isRunning() || !port || port->isStopped();
}

// Replaces what follows the last dot, so a.b.c.d becomes a.b.c.255; the card's netmask is not
// consulted. An empty ip gives ".255", so callers need a real address first.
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

// Collects head, virtual flag and image from one set of properties; called under the device's
// lock, the three belong together. Images are stored under the preset number as text, so preset 3
// is looked up as "3". Without a head the image is not looked up.
lnbox::Current lnbox::currentOf(const qimo::GenericDevice::Props& p)
{
    Current c;
    c.head = p.get<HeadPtr>("head");
    c.isVirtual = p.contains("isvir");
    if (c.head)
        c.image = p.get<std::shared_ptr<tovik::ln::PresetParas>>(std::to_string(c.head->preset()));
    return c;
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
    // The preset number is read and used as a key under one lock; with two separate reads, a
    // preset change in between could return the image of the preset just left.
    return d->withLock([](const qimo::GenericDevice::Props& p) {
        const auto* head = p.ptr<HeadPtr>("head");
        // Both cases are checked: the property may be missing, or present but holding a null head.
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
    // Only the presence of the key counts, not its value, so storing false under "isvir" would
    // still make the device virtual.
    return d && d->has("isvir");
}

bool lnbox::isNetDevice(const std::string& address) const
{
    auto d = m_table.get(address);
    // Tests for the key, so a device with an empty "NetIp" still counts as a network device, while
    // netIp() returns an empty string for it just as for an unknown address.
    return d && d->has("NetIp");
}
