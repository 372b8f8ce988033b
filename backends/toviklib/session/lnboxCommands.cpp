// lnbox's settings and device rename over the pure steps of commands/, and the request sender
// that takes their frames to the device's port.
#include "backends/toviklib/session/lnbox.h"

#include "backends/toviklib/commands/LnImageFiles.h"
#include "backends/toviklib/commands/LnPresetPlans.h"
#include "backends/toviklib/commands/LnSetters.h"
#include "backends/toviklib/exchange/LnPortIo.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "common/NumberText.h"
#include "common/kyv/DeviceKey.h"
#include "common/kyv/dev_headers.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_read.h"

#include <chrono>
#include <thread>

namespace {

using ImagePtr = std::shared_ptr<tovik::ln::PresetParas>;

// Largest number 24 bits can hold, 16777215. frameFor accepts an id up to and including this value
// and refuses 16777216.
constexpr uint32_t kMaxDeviceId = 0xFFFFFF;

} // namespace

// --- settings ---

std::optional<RtHeader> lnbox::commandHeader(const nlohmann::json& msg, const char* what)
{
    // The parser fills `why` with the reason for a refusal; `what` only labels the log line.
    // Callers return on nullopt before they look at the device, so a command with an unreadable
    // header changes nothing.
    std::string why;
    auto h = rtmsg::parseHeader(msg, &why);
    if (!h)
        logAt(FileLogger::Warn, __LINE__, "[<-] {} dropped: {}", what, why);
    return h;
}

// The plan is made on the current image while the device's lock is held, and the frames go out
// after it is released, since frameFor and sendRequest look the device up and read it again
// themselves.
void lnbox::applySetting(RtFid code, const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "setting");
    if (!h)
        return;
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    if (!device) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. setting {} refused: no such device", address, fidByte(code));
        return;
    }
    // Copied out of the lambda because the Current it comes from ends with the lock, while the
    // choice to send or not is made after it.
    bool isVirtual = false;
    const tovik::cmd::SetterPlan plan = device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        isVirtual = c.isVirtual;
        // A missing head or image becomes a refused plan, so it takes the same path and log line
        // as a refusal by planSetter.
        if (!c.head || !c.image)
            return tovik::cmd::SetterPlan::refused("[<-] [" + address +
                                                   "]. setting refused: no image of the current preset");
        return tovik::cmd::planSetter(code, *h, msg, c.head->type(), c.head->name(), *c.image);
    });
    if (!plan.accepted) {
        logAt(FileLogger::Warn, __LINE__, "{}", plan.reason);
        return;
    }
    if (!plan.logText.empty())
        logAt(FileLogger::Detail, __LINE__, "{}", plan.logText);
    // A virtual device has no port; its setting is complete once the plan was accepted on the
    // image.
    if (isVirtual)
        return;
    // One setting may need several payloads, queued in plan order. A payload without a frame is
    // skipped and the others still go. The result of sendRequest is not needed here: a lost device
    // reads its own state again at its next load.
    for (const auto& payload : plan.requests) {
        const std::string frame = frameFor(address, payload);
        if (!frame.empty())
            sendRequest(address, frame, plan.pauseMs);
    }
}

// This handler and the eleven after it, up to onReadSolo, differ only in the code they pass;
// parsing, refusals and sending are shared in applySetting.
void lnbox::onReadGain(const nlohmann::json& msg)
{
    applySetting(RtFid::Gain, msg);
}
void lnbox::onReadPeq(const nlohmann::json& msg)
{
    applySetting(RtFid::Peq, msg);
}
void lnbox::onReadDelay(const nlohmann::json& msg)
{
    applySetting(RtFid::Delay, msg);
}
void lnbox::onReadMute(const nlohmann::json& msg)
{
    applySetting(RtFid::Mute, msg);
}
void lnbox::onReadRoute(const nlohmann::json& msg)
{
    applySetting(RtFid::Route, msg);
}
void lnbox::onReadHpf(const nlohmann::json& msg)
{
    applySetting(RtFid::Hpf, msg);
}
void lnbox::onReadLpf(const nlohmann::json& msg)
{
    applySetting(RtFid::Lpf, msg);
}
void lnbox::onReadComp(const nlohmann::json& msg)
{
    applySetting(RtFid::Comp, msg);
}
void lnbox::onReadLimit(const nlohmann::json& msg)
{
    applySetting(RtFid::Limit, msg);
}
void lnbox::onReadGroupLink(const nlohmann::json& msg)
{
    applySetting(RtFid::GroupLink, msg);
}
void lnbox::onReadInv(const nlohmann::json& msg)
{
    applySetting(RtFid::Inv, msg);
}
void lnbox::onReadSolo(const nlohmann::json& msg)
{
    applySetting(RtFid::Solo, msg);
}

// The name is stored in the table before the frame is queued, so it stands there even if
// sendRequest drops the request. A device without a head skips that step but still gets the frame.
void lnbox::onReadDeviceRename(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "DeviceRename");
    if (!h)
        return;
    const std::string name = rtmsg::parseFilePath(msg);
    auto device = m_table.get(h->composeAddr);
    if (!device) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. Rename refused: no such device", h->composeAddr);
        return;
    }
    const bool isVirtual = device->withLock([&](qimo::GenericDevice::Props& p) {
        // A new head object: other threads may still read the old one.
        if (const auto head = p.get<HeadPtr>("head")) {
            auto renamed = std::make_shared<tovik::ln::DeviceInfo>(*head);
            renamed->setName(name);
            p.set<HeadPtr>("head", renamed);
        }
        // The presence of "isvir" marks a virtual device, whatever its value.
        return p.contains("isvir");
    });
    if (isVirtual)
        return;
    const std::string frame = frameFor(h->composeAddr, tovik::cmd::renamePayload(name));
    if (!frame.empty())
        sendRequest(h->composeAddr, frame, tovik::cmd::kSettingPauseMs);
}

// --- requests ---

std::string lnbox::frameFor(const std::string& address, const std::string& payload)
{
    // The id comes from the device's "uaddr" property, not from the text of the address. Text that
    // is no number, or a number such as 16777216, gives an empty string, which callers must test
    // before sending.
    auto device = m_table.get(address);
    const std::string id = device ? device->get<std::string>("uaddr") : std::string();
    const auto number = numtext::parseUInt32(id);
    if (!number || *number > kMaxDeviceId) {
        logAt(FileLogger::Error, __LINE__, "[{}] request dropped: device id \"{}\" is no 24-bit number", address, id);
        return {};
    }
    return tovik::ln::buildFrame(payload, 0, 2, *number);
}

// True means only that the frame was queued on the port, not that it was sent or that the device
// took it. applyImport counts its frames by this result.
bool lnbox::sendRequest(const std::string& address, const std::string& frame, int pauseMs)
{
    auto device = m_table.get(address);
    if (!device)
        return false;
    RequestJob job;
    job.pauseMs = pauseMs;
    bool isVirtual = false, lost = false;
    // The flags, the port and the IP are read under one lock, so they describe the same moment;
    // separate reads could pair an old port with a new IP.
    device->withLock([&](qimo::GenericDevice::Props& p) {
        isVirtual = p.contains("isvir");
        lost = p.contains("HB");
        job.port = p.get<PortPtr>("key_com");
        job.netIp = p.get<std::string>("NetIp");
    });
    if (isVirtual)
        return false;
    if (lost || !job.port) {
        // insert reports true only when the address was not in the set yet, which gives one
        // warning per device. The log line is written after m_mutex is released, to keep the lock
        // short.
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            first = m_dropWarned.insert(address).second;
        }
        // The device stays the source of truth: its next load reads its own state again.
        if (first)
            logAt(FileLogger::Warn, __LINE__, "[{}] {}: requests dropped until it is found again", address,
                  lost ? "device lost" : "device not loaded");
        return false;
    }
    job.network = !job.netIp.empty();
    job.frame = frame;
    // The lambda holds its own copy of the job, and with it a share of the port, because it runs
    // after this call has returned.
    return m_tasks.post(job.port, [this, job] { requestJob(job); });
}

// Runs on the port's worker. The in-use mark is set for the whole job, pause included, and then
// put back to its earlier value rather than to 0, so a mark that was already set survives.
void lnbox::requestJob(const RequestJob& job)
{
    const uint8_t old = job.port->inUse().exchange(1);
    if (job.port->helper()) {
        qimo::IoResult io;
        tovik::sendDevice(job.port, job.network ? job.netIp : std::string(), job.frame, io);
    }
    // The sleep holds the worker, so it also spaces the frames: with a pause of 50 ms, three
    // queued requests start at least 50 ms apart. It applies even when the port has no helper and
    // nothing was sent.
    if (job.pauseMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(job.pauseMs)); // the unit takes the request first
    job.port->inUse().store(old);
}
