// The TQ61W as its session and the shared commands take it: its descriptor, its records and its
// command set (the parts that stay compile-time: they differ in type from model to model).
#pragma once

#include "backends/sevralib/commands/DeviceActions.h"
#include "backends/sevralib/commands/Tq61wCommands.h"
#include "backends/sevralib/device/Tq61wDevice.h"
#include "backends/sevralib/exchange/Tq61wConfigFetch.h"
#include "backends/sevralib/exchange/Tq61wFetch.h"
#include "backends/sevralib/model/Tq61wDescriptor.h"
#include "backends/sevralib/scene/DeviceReports.h"
#include "backends/sevralib/scene/MeterEntries.h"
#include "backends/sevralib/scene/SceneDump.h"

#include <string>
#include <vector>

namespace sevra::commands {

struct Tq61wModel {
    static constexpr const ModelDescriptor& kDescriptor = tq61w::kDescriptor;

    using Head = tq61w::TQ61WDevHead;
    using Scene = tq61w::TQ61WSceneInfo;
    using Snapshot = tq61w::DeviceSnapshot;
    static_assert(Scene::kOutputs == kDescriptor.outputs);
    static_assert(kDescriptor.hasTcp);

    // --- the device table ---
    static Snapshot find(const std::string& path) { return tq61w::findDevice(path); }
    template <typename F>
    static bool edit(qimo::GenericDevice& dev, F&& fn)
    {
        return tq61w::editCurrentScene(dev, std::forward<F>(fn));
    }
    static qimo::GenericDevice::Ptr createVirtual(const std::string& path) { return tq61w::createVirtualDevice(path); }

    // --- the command set ---
    static CommandPlan apply(Scene& s, const SetterCommand& c, const std::string& name, int pid)
    {
        return tq61w::applySetter(s, c, name, pid);
    }
    static tq61w::SceneRequests sceneWrite(const std::string& path, const Scene& s)
    {
        return tq61w::sceneRequests(path, s);
    }
    static std::string deviceName(const std::string& requested) { return actions::fieldName(requested); }

    // --- reading the unit and reporting it (the FIR comes over TCP, apart from the fetch) ---
    static DeviceDataResultOf<Scene> fetch(const qimo::PortPtr& ctx, const std::string& ip, int announced, int port,
                                           FileLogger* log)
    {
        return tq61w::fetchDeviceData(ctx, ip, announced, port, log);
    }
    // The configuration and FIR over the unit's TCP connection (a new one when tcp is null).
    static tq61w::ConfigResult fetchConfig(const std::string& devId, const std::string& useIp, const std::string& ip,
                                           int port, const qimo::PortPtr& tcp, FileLogger* log)
    {
        return tq61w::fetchConfig(devId, useIp, ip, port, tcp, log);
    }
    static std::string report(const std::string& path, const Scene& s, const std::vector<std::string>& presetNames)
    {
        return tq61w::buildReport(path, s, presetNames);
    }
    static const std::vector<MeterSlot>& meterSlots() { return tq61w::meterSlots(); }
    static std::string dump(const Scene& s) { return tq61w::dumpScene(s); }
};

} // namespace sevra::commands
