// lnbox's level polls and the lost-device handling they lead to.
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

namespace {

// The address's type word, model and id; the model and id are read leniently (as the device key's
// readers do) where the address is no well-formed key.
std::vector<std::string> partsOf(const std::string& address)
{
    // partsOf returns type, model and id in this fixed order. makeJob reads the model at index 1
    // and requestLevels the id at index 2, so a change of order must reach both.
    if (const auto key = kyv::DeviceKey::parse(address))
        return {key->type, key->model, key->address};
    return {kyv::DeviceKey::typeOf(address), kyv::DeviceKey::modelOf(address), kyv::DeviceKey::addressOf(address)};
}

} // namespace

// One polling pass: it queues a level job on the port of each device that can be asked now, and
// sends nothing itself. The exchange runs later as requestLevels on the port's task, where the
// device's state is checked once more.
void lnbox::pollLevels()
{
    for (const auto& address : heartbeats()) {
        auto device = m_table.get(address);
        if (!device)
            continue;
        PortPtr port;
        HeadPtr head;
        // Port, head and the lost mark are read together under the device's lock, and the rest
        // works on copies of the pointers. The mere presence of "HB" means lost; checkHeartbeat
        // sets it.
        const bool lost = device->withLock([&](qimo::GenericDevice::Props& p) {
            port = p.get<PortPtr>("key_com");
            head = p.get<HeadPtr>("head");
            return p.contains("HB");
        });
        // A device skipped here or by the busy test below is not yet entered in m_levelJobs, so
        // the next pass tries it again.
        if (lost || !port || !head || port->isStopped() || !port->helper() || !port->helper()->isOpen())
            continue;
        // A request (with its pause) or a serial search or load holds the port: no level job this
        // period. A network search or load does not: the job waits behind the search's 100 ms.
        if (port->inUse().load() != 0)
            continue;
        {
            // One job per device at a time: a silent device must not pile up a job every period.
            std::lock_guard<std::mutex> lock(m_mutex);
            // The second member is false while an earlier job for this address is still queued or
            // running. The mark is set before the job is posted, and requestLevels clears it when
            // it ends.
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
    // The counts come from the model text, or from an empty model if the parts are short.
    // sendLevels hands them to parseLevels.
    const auto counts = tovik::countsOfModel(job.parts.size() > 1 ? job.parts[1] : std::string(), tovik::g_langIdx);
    job.inputs = counts.inputs;
    job.outputs = counts.outputs;
    job.head = head;
    return job;
}

// Takes m_mutex itself, so a caller must not hold it already. Erasing an address that is not in
// the set does nothing.
void lnbox::endLevelJob(const std::string& address)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_levelJobs.erase(address);
}

// Sends one level request and waits for the answer. Leaving before the send changes nothing about
// the device; a failed send, or a wait in which the device is not heard, ends in checkHeartbeat
// and so in its loss.
void lnbox::requestLevels(const LevelJob& job)
{
    // The destructor frees the address on each way out of the function. Without it one early
    // return would leave the mark in m_levelJobs, and pollLevels would pass over this device from
    // then on.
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
    // pollLevels saw the port free, but the job may have waited in the queue since then. A busy
    // port only costs this poll; it says nothing about the device, so checkHeartbeat is not
    // called.
    if (port->inUse().load() != 0) {
        logAt(FileLogger::Warn, __LINE__, "[{}]. {} is using. loss voltage request inQUE!!!", job.head->name(),
              port->key());
        return;
    }
    const std::string id = job.parts.size() > 2 ? job.parts[2] : std::string();
    qimo::IoResult io;
    if (!tovik::sendDevice(port, netIp,
                           tovik::ln::buildFrame(tovik::ln::reqLevels(), 0, 2, tovik::ln::deviceIdNumber(id)), io)) {
        logLimited("level request " + job.address, FileLogger::Warn, __LINE__, "[{}] level request failed. {}",
                   job.address, io.text);
        checkHeartbeat(port, job.address);
        return;
    }
    // An empty NetIp means the device sits on a serial port. A reply that carries no levels still
    // counts as heard, and silence while the port is stopping is not taken for a loss.
    const bool heard = netIp.empty() ? serialLevels(job, id) : netLevels(job, netIp, id);
    if (!heard && !stopping(port))
        checkHeartbeat(port, job.address);
}

// Builds one voltage message from the whole frame, one meter per entry, with levels above
// kLevelCap cut to that cap. A frame without entries still sends a message, with an empty list.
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
    // Kept outside the loop because a frame may arrive over several reads.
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
        // Tested before the append, so the buffer cannot grow past kBufferCap. Leaving the loop
        // here returns whatever heard says so far.
        if (buffer.size() + bytes.size() > kBufferCap)
            break;
        buffer += bytes;
        std::vector<FrameItem> list;
        const std::string error = tovik::ln::splitFrames(buffer, list);
        for (const auto& item : list) {
            // The length test comes first, so levelFrameHeard never gets an item shorter than the
            // frame overhead from here.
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

// Gives two answers: the return value ends the wait, and heard records that the device spoke.
// Another device's frame sets neither, a reply without levels sets only heard, and a level frame
// sets both. serialLevels and netLevels share it.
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

// Declares a device lost after a failed poll or load: it leaves the polls, loses its port, gets
// the "HB" mark, and the GUI is told. With keepPort the port survives even if no device uses it.
void lnbox::checkHeartbeat(const PortPtr& port, const std::string& address, bool keepPort)
{
    {
        // The scope ends before the device's lock is taken, so the two locks are not held together
        // here.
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
    // The lost device's own key_com is already erased, so it does not count as a user. With two
    // devices on one port, losing the first finds the second and keeps the port; losing the second
    // finds none and removes it.
    bool used = keepPort;
    for (const auto& [key, other] : m_table.snapshot())
        used = used || other->get<PortPtr>("key_com") == port;
    if (!used) {
        m_ports.removePort(port);
        m_netLoads.forget(port.get());
        logAt(FileLogger::Error, __LINE__, "{}. No dev in bus. remove!!!\n", port->key());
    }
}
