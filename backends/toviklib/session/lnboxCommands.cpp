// lnbox's GUI commands: settings, rename, presets, parameter files and virtual devices, over the
// pure steps of commands/.
#include "backends/toviklib/session/lnbox.h"

#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/commands/LnImageFiles.h"
#include "backends/toviklib/commands/LnPresetPlans.h"
#include "backends/toviklib/commands/LnSetters.h"
#include "backends/toviklib/exchange/LnPortIo.h"
#include "backends/toviklib/ln/LnFrame.h"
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

constexpr uint32_t kMaxDeviceId = 0xFFFFFF;

// The head and the current preset's image, read together under the device's lock.
struct Current {
    lnbox::HeadPtr head;
    ImagePtr image;
    bool isVirtual = false;
};

Current currentOf(const qimo::GenericDevice::Props& p)
{
    Current c;
    c.head = p.get<lnbox::HeadPtr>("head");
    c.isVirtual = p.contains("isvir");
    if (c.head)
        c.image = p.get<ImagePtr>(std::to_string(c.head->preset()));
    return c;
}

// The plan `make` draws from the device's preset list under its lock; the list takes the plan's
// names when the plan changes them.
template <typename Make>
tovik::cmd::PresetPlan planOnPresetList(qimo::GenericDevice& device, Make make)
{
    tovik::cmd::PresetPlan plan;
    device.withLock([&](qimo::GenericDevice::Props& p) {
        plan = make(p.get<std::vector<std::string>>("pid_list"));
        if (plan.namesChanged)
            p.set<std::vector<std::string>>("pid_list", plan.names);
    });
    return plan;
}

} // namespace

// --- settings ---

std::optional<RtHeader> lnbox::commandHeader(const nlohmann::json& msg, const char* what)
{
    std::string why;
    auto h = rtmsg::parseHeader(msg, &why);
    if (!h)
        logAt(FileLogger::Warn, __LINE__, "[<-] {} dropped: {}", what, why);
    return h;
}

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
    bool isVirtual = false;
    const tovik::cmd::SetterPlan plan = device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        isVirtual = c.isVirtual;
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
    if (isVirtual)
        return;
    for (const auto& payload : plan.requests) {
        const std::string frame = frameFor(address, payload);
        if (!frame.empty())
            sendRequest(address, frame, plan.pauseMs);
    }
}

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
    auto device = m_table.get(address);
    const std::string id = device ? device->get<std::string>("uaddr") : std::string();
    const auto number = numtext::parseUInt32(id);
    if (!number || *number > kMaxDeviceId) {
        logAt(FileLogger::Error, __LINE__, "[{}] request dropped: device id \"{}\" is no 24-bit number", address, id);
        return {};
    }
    return tovik::ln::buildFrame(payload, 0, 2, *number);
}

bool lnbox::sendRequest(const std::string& address, const std::string& frame, int pauseMs)
{
    auto device = m_table.get(address);
    if (!device)
        return false;
    RequestJob job;
    job.pauseMs = pauseMs;
    bool isVirtual = false, lost = false;
    device->withLock([&](qimo::GenericDevice::Props& p) {
        isVirtual = p.contains("isvir");
        lost = p.contains("HB");
        job.port = p.get<PortPtr>("key_com");
        job.netIp = p.get<std::string>("NetIp");
    });
    if (isVirtual)
        return false;
    if (lost || !job.port) {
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
    return m_tasks.post(job.port, [this, job] { requestJob(job); });
}

void lnbox::requestJob(const RequestJob& job)
{
    const uint8_t old = job.port->inUse().exchange(1);
    if (job.port->helper()) {
        qimo::IoResult io;
        tovik::sendDevice(job.port, job.network ? job.netIp : std::string(), job.frame, io);
    }
    if (job.pauseMs > 0)
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(job.pauseMs));
    job.port->inUse().store(old);
}

// --- presets ---

void lnbox::onReadPresetInvoke(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "PresetInvoke");
    if (!h)
        return;
    const int n = rtmsg::parseGroupLink(msg);
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    if (!device) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetInvoke refused: no such device", address);
        return;
    }
    PortPtr port;
    int old = 0;
    bool isVirtual = false, known = false;
    device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        isVirtual = c.isVirtual;
        old = c.head ? c.head->preset() : 0;
        port = p.contains("HB") ? nullptr : p.get<PortPtr>("key_com");
        if (isVirtual && c.head && n >= 1 && n <= tovik::cmd::kVirtualPresets) {
            // A new head object: other threads may still read the old one.
            auto head = std::make_shared<tovik::ln::DeviceInfo>(*c.head);
            head->setPreset(static_cast<uint8_t>(n));
            p.set<HeadPtr>("head", head);
            known = true;
        }
    });
    auto refuse = [&](const std::string& why) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetInvoke {} refused: {}", address, n, why);
        sendToGui(rtmsg::buildPresetInvokeErr(RtHeader(address), why, old, n));
    };
    if (isVirtual) {
        if (!known) {
            refuse("no preset " + std::to_string(n));
            return;
        }
        uploadRtport(address);
        sendToGui(rtmsg::buildPresetInvokeSucc(RtHeader(address)));
        return;
    }
    if (!tovik::cmd::fitsByte(n)) {
        refuse("no preset " + std::to_string(n));
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeats.erase(address); // no level polls while it loads
    }
    if (!port) {
        refuse("device not reachable");
        return;
    }
    const auto preset = static_cast<uint8_t>(n);
    m_tasks.post(port, [this, port, address, preset] { invokePreset(port, address, preset, kInvokeSeconds); });
}

void lnbox::onReadPresetSave(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "PresetSave");
    if (!h)
        return;
    const int n = rtmsg::parseGroupLink(msg);
    const HeadPtr head = deviceHead(h->composeAddr);
    if (!head) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetSave refused: no such device", h->composeAddr);
        return;
    }
    const auto plan = tovik::cmd::planSave(n, head->name());
    runPresetPlan(h->composeAddr, plan);
}

void lnbox::onReadPresetSaveAs(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "PresetSaveAs");
    if (!h)
        return;
    const std::pair<int, int> numbers = rtmsg::parseIntPair(msg);
    const int source = numbers.first, target = numbers.second;
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    const HeadPtr head = deviceHead(address);
    if (!device || !head) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetSaveAs refused: no such device", address);
        return;
    }
    const auto plan = tovik::cmd::planSaveAs(source, target, head->name());
    // A virtual device keeps the copy itself.
    runPresetPlan(address, plan, [&] {
        device->withLock([&](qimo::GenericDevice::Props& p) {
            const auto from = p.get<ImagePtr>(std::to_string(source));
            const auto to = p.get<ImagePtr>(std::to_string(target));
            if (from && to && from != to)
                *to = *from;
        });
    });
}

void lnbox::onReadPresetRename(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "PresetRename");
    if (!h)
        return;
    const rtmsg::PresetName req = rtmsg::parsePresetName(msg);
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    const HeadPtr head = deviceHead(address);
    if (!device || !head) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetRename refused: no such device", address);
        return;
    }
    const auto plan = planOnPresetList(*device, [&](const std::vector<std::string>& names) {
        return tovik::cmd::planRename(names, req.id, req.name, head->name());
    });
    runPresetPlan(address, plan);
}

void lnbox::onReadPresetRemove(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "PresetRemove");
    if (!h)
        return;
    const int n = rtmsg::parseGroupLink(msg);
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    const HeadPtr head = deviceHead(address);
    if (!device || !head) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetRemove refused: no such device", address);
        return;
    }
    const auto plan = planOnPresetList(
        *device, [&](const std::vector<std::string>& names) { return tovik::cmd::planRemove(names, n, head->name()); });
    runPresetPlan(address, plan);
}

void lnbox::runPresetPlan(const std::string& address, const tovik::cmd::PresetPlan& plan,
                          const std::function<void()>& virtualStep)
{
    if (!plan.accepted) {
        logAt(FileLogger::Warn, __LINE__, "{}", plan.reason);
        return;
    }
    logAt(FileLogger::Info, __LINE__, "{}", plan.logText);
    if (isVirtual(address)) {
        if (virtualStep)
            virtualStep();
        return;
    }
    for (const auto& payload : plan.requests) {
        const std::string frame = frameFor(address, payload);
        if (!frame.empty())
            sendRequest(address, frame, plan.pauseMs);
    }
}

// --- files ---

void lnbox::onReadFileSave(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "FileSave");
    if (!h)
        return;
    const std::string path = rtmsg::parseFilePath(msg);
    auto device = m_table.get(h->composeAddr);
    if (!device) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. FileSave refused: no such device", h->composeAddr);
        return;
    }
    std::string name, content;
    device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        if (!c.head || !c.image)
            return;
        name = c.head->name();
        content = tovik::cmd::paramFile(c.head->type(), *c.image);
    });
    if (content.empty()) {
        logAt(FileLogger::Warn, __LINE__, "[{}] FileSave refused: no image of the current preset", h->composeAddr);
        return;
    }
    if (!writeBinaryFile(path, content)) {
        logAt(FileLogger::Error, __LINE__, "({}), ExportBin to ({}) failed: the old file stays", name, path);
        return;
    }
    logAt(FileLogger::Info, __LINE__, "({}), ExportBin to ({})", name, path);
}

void lnbox::onReadFileImport(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "FileImport");
    if (!h)
        return;
    const std::string path = rtmsg::parseFilePath(msg);
    const std::string& address = h->composeAddr;
    auto device = m_table.get(address);
    const HeadPtr head = deviceHead(address);
    if (!device || !head) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. FileImport refused: no such device", address);
        return;
    }
    const std::string name = head->name();
    std::string bytes;
    // One byte more than a file: a longer file shows as such.
    const long long got = readBinaryFile(path, bytes, tovik::cmd::kParamFileSize + 1);
    const auto check = tovik::cmd::checkImport(got, bytes, tovik::countsOfType(head->type()));
    if (!check.ok) {
        logAt(FileLogger::Error, __LINE__, "({}), ImportBin From ({}) refused: {}", name, path, check.reason);
        return;
    }
    bool isVir = false;
    const bool stored = device->withLock([&](qimo::GenericDevice::Props& p) {
        const Current c = currentOf(p);
        isVir = c.isVirtual;
        if (!c.image)
            return false;
        *c.image = check.image;
        return true;
    });
    if (!stored) {
        logAt(FileLogger::Error, __LINE__, "({}), ImportBin From ({}) refused: no image of the current preset", name,
              path);
        return;
    }
    logAt(FileLogger::Info, __LINE__, "({}), ImportBin From ({})", name, path);
    if (isVir) {
        uploadRtport(address);
        sendToGui(rtmsg::buildFileImportSucc(RtHeader(address)));
        return;
    }
    ImportJob job;
    job.pauseMs = tovik::cmd::kReplayPauseMs;
    job.wait = std::make_shared<qimo::ImportWait>();
    job.frames = applyImport(address, job.pauseMs, job.wait, &job.expected);
    job.header = *h;
    job.address = address;
    if (!m_detached.start([this, job] { importWorker(job); }))
        logAt(FileLogger::Error, __LINE__, "{}, import wait not started: no thread", address);
}

int lnbox::applyImport(const std::string& address, int pauseMs, const std::shared_ptr<qimo::ImportWait>& wait,
                       int* expected)
{
    auto device = m_table.get(address);
    std::vector<std::string> payloads;
    if (device)
        device->withLock([&](qimo::GenericDevice::Props& p) {
            const Current c = currentOf(p);
            if (c.head && c.image)
                payloads = tovik::cmd::replayPayloads(*c.image, tovik::countsOfType(c.head->type()));
        });
    if (expected)
        *expected = static_cast<int>(payloads.size());
    int queued = 0;
    for (const auto& payload : payloads) {
        const std::string frame = frameFor(address, payload);
        if (!frame.empty() && sendRequest(address, frame, pauseMs))
            ++queued;
    }
    if (wait)
        wait->mark(queued > 0 ? devicePort(address) : nullptr);
    return queued;
}

void lnbox::importWorker(const ImportJob& job)
{
    const int ms = job.pauseMs * job.frames;
    logAt(FileLogger::Warn, __LINE__, "{}, import wait {}ms.", job.address, ms);
    const auto outcome =
        job.wait ? job.wait->wait(std::chrono::milliseconds(ms + kImportSlackMs)) : qimo::ImportWait::Outcome::Dropped;
    auto device = m_table.get(job.address);
    const bool lost = !device || device->has("HB") || !device->has("key_com");
    if (job.frames < job.expected || outcome != qimo::ImportWait::Outcome::Sent || lost) {
        logAt(FileLogger::Error, __LINE__, "{}, import not completed: {} of {} frames queued, {}", job.address,
              job.frames, job.expected,
              outcome == qimo::ImportWait::Outcome::TimedOut ? "the port did not send them in time"
              : lost                                         ? "the device is lost"
                                                             : "the port stopped");
        return;
    }
    uploadRtport(job.address);
    sendToGui(rtmsg::buildFileImportSucc(RtHeader(job.address)));
}

// --- virtual devices ---

void lnbox::onReadCreateVir(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "CreateVir");
    if (!h)
        return;
    const std::string& address = h->composeAddr;
    const auto key = kyv::DeviceKey::parse(address);
    if (!key) {
        logAt(FileLogger::Warn, __LINE__, "RTCmd: Create VirDev {} refused: no address of three parts", address);
        return;
    }
    const auto names = tovik::modelNames(tovik::g_langIdx);
    const uint8_t types[] = {tovik::kLn31, tovik::kLn57, tovik::kLn93};
    uint8_t type = 0;
    for (std::size_t i = 0; i < names.size() && i < 3; ++i)
        if (names[i] == key->model)
            type = types[i];
    if (type == 0) {
        logAt(FileLogger::Warn, __LINE__, "RTCmd: Create VirDev {} ignored: no model of this form", address);
        return;
    }
    if (auto known = m_table.get(address); known && !known->has("isvir")) {
        logAt(FileLogger::Warn, __LINE__, "RTCmd: Create VirDev {} refused: a real device holds the address", address);
        return;
    }
    const auto counts = tovik::countsOfType(type);
    if (!m_table.get(address)) {
        auto device = qimo::GenericDevice::create(address);
        device->withLock([&](qimo::GenericDevice::Props& p) {
            p.set<bool>("isvir", true);
            p.set<HeadPtr>("head", std::make_shared<tovik::ln::DeviceInfo>(tovik::cmd::virtualHead(type, key->address)));
            p.set<std::vector<std::string>>("pid_list", tovik::cmd::virtualPresetNames());
            const tovik::ln::PresetParas image = tovik::cmd::virtualImage(counts);
            for (int i = 1; i <= tovik::cmd::kVirtualPresets; ++i)
                p.set<ImagePtr>(std::to_string(i), std::make_shared<tovik::ln::PresetParas>(image));
        });
        m_table.insertIfAbsent(address, device);
    }
    auto header = kyv::dev_headers::create();
    header->stat = 1;
    header->vir = true;
    header->ty1 = key->type;
    header->ty2 = key->model;
    header->addr = key->address;
    header->name = key->address;
    header->pid = 1;
    header->ic = counts.inputs;
    header->oc = counts.outputs;
    sendToGui(rtmsg::buildVirHeader(RtHeader(), header));
    uploadRtport(address);
    sendToGui(rtmsg::buildOnline(RtHeader(address), 2, 0));
    logAt(FileLogger::Info, __LINE__, "RTCmd: Create VirDev: {}", address);
}
