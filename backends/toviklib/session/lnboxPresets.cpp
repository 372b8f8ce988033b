// lnbox's preset commands: invoke, save, save as, rename and remove.
#include "backends/toviklib/session/lnbox.h"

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

// The plan `make` draws from the device's preset list under its lock; the list takes the plan's
// names when the plan changes them.
template <typename Make>
tovik::cmd::PresetPlan planOnPresetList(qimo::GenericDevice& device, Make make)
{
    // Reading the names, planning and writing them back happen under one lock. Of two renames
    // arriving together, the second plans on the first one's result and does not overwrite it. A
    // plan that changes no names leaves the list untouched.
    tovik::cmd::PresetPlan plan;
    device.withLock([&](qimo::GenericDevice::Props& p) {
        plan = make(p.get<std::vector<std::string>>("pid_list"));
        if (plan.namesChanged)
            p.set<std::vector<std::string>>("pid_list", plan.names);
    });
    return plan;
}

} // namespace

// --- presets ---

void lnbox::onReadPresetInvoke(const nlohmann::json& msg)
{
    // For a real device this handler only checks and queues; invokePreset does the exchange later
    // on the port's task, so the command does not wait for the load. A virtual device is switched
    // right here.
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
        // A lost device yields no port and is refused further down as not reachable, after its
        // number has been checked.
        port = p.contains("HB") ? nullptr : p.get<PortPtr>("key_com");
        // Only numbers from 1 to kVirtualPresets switch a virtual device. Any other leaves the
        // head as it was and known false, which leads to the refusal below.
        if (isVirtual && c.head && n >= 1 && n <= tovik::cmd::kVirtualPresets) {
            // A new head object: other threads may still read the old one.
            auto head = std::make_shared<tovik::ln::DeviceInfo>(*c.head);
            head->setPreset(static_cast<uint8_t>(n));
            p.set<HeadPtr>("head", head);
            known = true;
        }
    });
    // The message carries both the preset that was in force and the number refused. The lambda
    // captures by reference, so it must not be handed to a posted task.
    auto refuse = [&](const std::string& why) {
        logAt(FileLogger::Warn, __LINE__, "[<-] [{}]. PresetInvoke {} refused: {}", address, n, why);
        sendToGui(rtmsg::buildPresetInvokeErr(RtHeader(address), why, old, n));
    };
    if (isVirtual) {
        if (!known) {
            refuse("no preset " + std::to_string(n));
            return;
        }
        // Same order as at the end of a real load: parameters first, then the success message.
        uploadRtport(address);
        sendToGui(rtmsg::buildPresetInvokeSucc(RtHeader(address)));
        return;
    }
    // Must come before the cast to uint8_t below, which would wrap silently: 257 would ask for
    // preset 1.
    if (!tovik::cmd::fitsByte(n)) {
        refuse("no preset " + std::to_string(n));
        return;
    }
    {
        // finishLoad puts the address back after a successful load; after a failed one
        // checkHeartbeat keeps it out.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_heartbeats.erase(address); // no level polls while it loads
    }
    if (!port) {
        refuse("device not reachable");
        return;
    }
    const auto preset = static_cast<uint8_t>(n);
    // The address is captured by value because it refers into the header h, which ends with this
    // call while the task may still be waiting.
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
    // The plan is made from the number and the device's name alone. It does not touch the preset
    // list, so it needs no planOnPresetList as rename and remove do.
    const auto plan = tovik::cmd::planSave(n, head->name());
    runPresetPlan(h->composeAddr, plan);
}

void lnbox::onReadPresetSaveAs(const nlohmann::json& msg)
{
    const auto h = commandHeader(msg, "PresetSaveAs");
    if (!h)
        return;
    // The first number is the preset copied from, the second the one written to.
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
        // Reached only for an accepted plan on a virtual device. The contents are copied, not the
        // pointer: with a shared image, a later change to one preset would show in the other. A
        // missing image, or the same one on both sides, makes this step do nothing.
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
    // The new name is in pid_list before runPresetPlan sends anything to the device.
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
    // The number goes to planRemove unchecked; the plan itself says whether it is accepted, and
    // runPresetPlan acts on that.
    const auto plan = planOnPresetList(
        *device, [&](const std::vector<std::string>& names) { return tovik::cmd::planRemove(names, n, head->name()); });
    runPresetPlan(address, plan);
}

// Carries out the plans of save, save as, rename and remove. A refused plan is only logged, with
// its reason. An accepted one runs virtualStep, if there is one, on a virtual device, and sends
// its requests to a real one.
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
    // The requests go out in the plan's order, each with the plan's pause. A payload for which
    // frameFor gives no frame is left out, and the ones after it are still sent.
    for (const auto& payload : plan.requests) {
        const std::string frame = frameFor(address, payload);
        if (!frame.empty())
            sendRequest(address, frame, plan.pauseMs);
    }
}
