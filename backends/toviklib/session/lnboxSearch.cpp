// lnbox's searches: the serial head search, and the heads either search found (type check,
// registration, report, load).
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
