// The TQ508RW as its session and the shared commands take it: its descriptor, its records and
// its command set (the parts that stay compile-time: they differ in type from model to model).
#pragma once

#include "backends/sevralib/commands/DeviceActions.h"
#include "backends/sevralib/commands/Tq508Commands.h"
#include "backends/sevralib/commands/Tq61wCommands.h"
#include "backends/sevralib/device/Tq508Device.h"
#include "backends/sevralib/exchange/Tq508Fetch.h"
#include "backends/sevralib/model/Tq508rwDescriptor.h"
#include "backends/sevralib/scene/DeviceReports.h"
#include "backends/sevralib/scene/MeterEntries.h"
#include "backends/sevralib/scene/SceneDump.h"

#include <string>
#include <vector>

namespace sevra::commands {

struct Tq508rwModel {
    static constexpr const ModelDescriptor& kDescriptor = tq508rw::kDescriptor;

    using Head = tq508rw::TQ508DevHead;
    using Scene = tq508rw::TQ508SceneInfo;
    using Snapshot = tq508rw::DeviceSnapshot;
    static_assert(Scene::kOutputs == kDescriptor.outputs);
    static_assert(!kDescriptor.hasTcp);

    // --- the device table ---
    static Snapshot find(const std::string& path) { return tq508rw::findDevice(path); }
    template <typename F>
    static bool edit(qimo::GenericDevice& dev, F&& fn)
    {
        return tq508rw::editCurrentScene(dev, std::forward<F>(fn));
    }
    static qimo::GenericDevice::Ptr createVirtual(const std::string& path)
    {
        return tq508rw::createVirtualDevice(path);
    }

    // --- the command set ---
    static CommandPlan apply(Scene& s, const SetterCommand& c, const std::string& name, int pid)
    {
        return tq508rw::applySetter(s, c, name, pid);
    }
    // The whole scene as set requests (no FIR link on this model).
    static tq61w::SceneRequests sceneWrite(const std::string& path, const Scene& s)
    {
        return {tq508rw::sceneRequests(path, s), {}};
    }
    // The name a rename stores: the unit keeps its model word, so the next search knows it.
    static std::string deviceName(const std::string& requested) { return actions::tq508rwName(requested); }

    // --- reading the unit and reporting it ---
    static DeviceDataResultOf<Scene> fetch(const qimo::PortPtr& ctx, const std::string& ip, int announced, int port,
                                           FileLogger* log)
    {
        return tq508rw::fetchDeviceData(ctx, ip, announced, port, log);
    }
    static std::string report(const std::string& path, const Scene& s, const std::vector<std::string>& presetNames)
    {
        return tq508rw::buildReport(path, s, presetNames);
    }
    static const std::vector<MeterSlot>& meterSlots() { return tq508rw::meterSlots(); }
    static std::string dump(const Scene& s) { return tq508rw::dumpScene(s); }
};

} // namespace sevra::commands
