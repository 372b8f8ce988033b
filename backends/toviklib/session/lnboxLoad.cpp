// lnbox's device loads: the preset invoke, the serial data probe and the upload to the GUI.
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

using Clock = tovik::LnClock::Clock;

// Keeps the fraction: 1500 ms between the two points gives 1.5.
double secondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

namespace {

// Marks the port busy for a scope and puts back what it found, so a load inside a search job
// leaves the search's mark in place.
class BusyScope
{
public:
    // exchange sets the mark and fetches the old value in one step. A load on a free port finds 0
    // and the destructor puts 0 back; one inside a search finds 1 and leaves 1, so the port does
    // not look free before the search ends.
    explicit BusyScope(const lnbox::PortPtr& port) : m_port(port), m_old(port->inUse().exchange(1)) {}
    ~BusyScope() { m_port->inUse().store(m_old); }
    bool wasBusy() const { return m_old != 0; }
    // A copy would bring a second destructor, which could write the old mark back while the first
    // scope is still running.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    // The scope holds its own pointer because finishLoad may take the port out of m_ports before
    // the destructor writes the mark.
    lnbox::PortPtr m_port;
    uint8_t m_old;
};

} // namespace

// Prepares the device for the preset, reports it online, then loads its data. A network device is
// handed to startNetLoad and this returns without waiting for the answer; a serial one is probed
// here, which can hold the port's task for timeoutSeconds.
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
        // The image is filed under the number as text, so preset 3 lies under "3". probeData
        // builds the same key from head->preset(), which is why the head is set in this step too.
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
    // Placed after the network branch, so only a serial load marks the port busy and holds off the
    // level polls.
    BusyScope busy(port);
    const ProbeResult result = probeData(port, address, timeoutSeconds);
    // A probe cut short by the stop proves nothing about the device, so it is reported neither as
    // loaded nor as lost.
    if (stopping(port))
        return;
    // A port that failed a read is gone (unplugged): it goes with the loss, even inside a search.
    finishLoad(port, address, head->name(), result, busy.wasBusy() && result.code != 1);
}

// The common end of serial and network loads. Code 0 is success; any other code makes the device
// lost through checkHeartbeat, and code 4 is logged as a timeout while the rest are logged with
// their text.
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
        // Being in m_heartbeats is what makes pollLevels ask the device again, so it enters only
        // after a complete load.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeats.insert(address);
        m_dropWarned.erase(address);
    }
    logAt(FileLogger::Info, __LINE__, "[{}]. {} in HBList", name, address);
    logAt(FileLogger::Info, __LINE__, "{} invoke preset succ. uploadRtport\n", name);
    // The parameters go out before the success message, so the GUI already has them when it hears
    // of the success.
    uploadRtport(address);
    sendToGui(rtmsg::buildPresetInvokeSucc(RtHeader(address)));
}

// Only logs what progress.take made of a frame and changes no state. probeData and feedLoad both
// report through it.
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
            // The command is the byte at index 6; a shorter frame is logged as 0. The cast keeps
            // high bytes positive: 0x90 shows as 144, not as -112 where char is signed.
            logAt(FileLogger::Debug, __LINE__, "({}) reply of command {} not stored", name,
                  frame.size() > 6 ? static_cast<uint8_t>(frame[6]) : 0);
            break;
    }
}

// Asks a serial device for its current preset and fills the image from the replies. Codes: 0
// complete, 1 send or read failed, 2 bytes that do not split into frames, 4 not complete in time,
// stopped, or no device, head or image.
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
    // Taken before the send, so sending uses up part of the timeout: with 5 s allowed and 0.2 s
    // spent on the send, 4.8 s are left for the answer.
    const auto start = m_clock.now();
    const std::string name = head->name();
    // Bytes of an earlier exchange must not be read as this answer.
    port->clearBuffer();
    qimo::IoResult io;
    if (!tovik::sendDevice(
            port, "", tovik::ln::buildFrame(tovik::ln::reqScene(head->preset()), 0, 2, tovik::ln::deviceIdNumber(id)),
            io))
        return {1, io.text};
    logAt(FileLogger::Detail, __LINE__, "{} waitting {}(s) on rx-bus...", port->key(), timeoutSeconds);
    logAt(FileLogger::Detail, __LINE__, "\n====> {}, pid={}, Start Probe lnData....", name, head->preset());

    // Starts as a timeout; only the breaks below replace it, so running out of time needs no code
    // of its own.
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
        // The bytes collect in the port's own buffer, not in a local one as in serialLevels. That
        // is why the buffer is cleared before the request and after a failure.
        appendCapped(port, bytes);
        std::vector<FrameItem> list;
        // The error is looked at before the list, so frames split off in the same pass as a bad
        // one are not stored.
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
            // take writes into the image, so it runs under the device's lock, which is released
            // between frames.
            const auto taken =
                device->withLock([&](qimo::GenericDevice::Props&) { return progress.take(item.bytes, *image, text); });
            noteProbeFrame(name, item.bytes, taken, text);
        }
        // Tested after the whole batch, so frames behind the completing one are still taken and
        // logged. The list of names is replaced only now; a broken-off load leaves the old one.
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

// Sends the device's current image and preset names to the GUI, and does nothing if head, image or
// device is gone. Loads end here, and so does a preset change on a virtual device.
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
