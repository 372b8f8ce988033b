// What the GUI commands of the two sessions differ in: records, lookups, pauses, log texts.
#pragma once

#include "backends/sevralib/commands/DeviceActions.h"
#include "backends/sevralib/commands/Tq508Commands.h"
#include "backends/sevralib/commands/Tq61wCommands.h"
#include "backends/sevralib/device/Tq508Device.h"
#include "backends/sevralib/device/Tq61wDevice.h"
#include "backends/sevralib/exchange/Tq508Fetch.h"
#include "backends/sevralib/exchange/Tq61wFetch.h"
#include "backends/sevralib/scene/SceneDump.h"

#include <string>
#include <vector>

namespace sevra::commands {

// Gives two structs with the same member names, one for each model, so that a template written
// over a traits type can run the same steps on either. Each struct binds the record types and the
// calls for lookup, edit, scene requests, virtual units and fetching to its own model's functions,
// next to the values that differ, such as pauses and log formats. Everything is static and without
// state, so the choice falls at compile time. kHasTcp marks the model whose scene also needs the
// FIR text sent over TCP.
struct Tq508Traits {
    using Head = tq508rw::TQ508DevHead;
    using Scene = tq508rw::TQ508SceneInfo;
    using Snapshot = tq508rw::DeviceSnapshot;

    static constexpr bool kHasTcp = false;
    static constexpr int kPauseMs = tq508rw::kCommandPauseMs;
    static constexpr int32_t kOutputs = 1;
    static constexpr int kRecallWaitMs = 1000;
    // The route formats take the same arguments in the same order in both structs: three for the
    // stream, two for the receiver. A placeholder added to one must be added to the other and to
    // the call that logs it.
    static constexpr const char* kRouteLog = "dev route: {}/{}/(c:{}) -> {}(c:{})";
    static constexpr const char* kRouteClearLog = "dev route clear: {}(c:{})";
    static constexpr const char* kCreateVirLog = "create vir [{}]. {}";

    static Snapshot find(const std::string& path) { return tq508rw::findDevice(path); }
    // Hands fn on as it came, so a temporary callable is not copied on the way to the model's
    // edit.
    template <typename F>
    static bool edit(qimo::GenericDevice& dev, F&& fn)
    {
        return tq508rw::editCurrentScene(dev, std::forward<F>(fn));
    }
    static CommandPlan apply(Scene& s, const SetterCommand& c, const std::string& name, int pid)
    {
        return tq508rw::applySetter(s, c, name, pid);
    }
    // The whole scene as set requests (no FIR link on this model).
    static tq61w::SceneRequests sceneWrite(const std::string& path, const Scene& s)
    {
        // The empty braces leave the FIR text empty. Both models thus return the same type, and a
        // caller must look at kHasTcp before it sends that second part.
        return {tq508rw::sceneRequests(path, s), {}};
    }
    static std::string deviceName(const std::string& requested) { return actions::tq508rwName(requested); }
    static qimo::GenericDevice::Ptr createVirtual(const std::string& path)
    {
        return tq508rw::createVirtualDevice(path);
    }
    static DeviceDataResultOf<Scene> fetch(const qimo::PortPtr& ctx, const std::string& ip, int announced, int port,
                                           FileLogger* log)
    {
        return tq508rw::fetchDeviceData(ctx, ip, announced, port, log);
    }
    static std::string dump(const Scene& s) { return tq508rw::dumpScene(s); }
};

struct Tq61wTraits {
    using Head = tq61w::TQ61WDevHead;
    using Scene = tq61w::TQ61WSceneInfo;
    using Snapshot = tq61w::DeviceSnapshot;

    static constexpr bool kHasTcp = true;
    static constexpr int kPauseMs = tq61w::kCommandPauseMs;
    static constexpr int32_t kOutputs = Scene::kOutputs; // as a found unit's header reports it
    static constexpr int kRecallWaitMs = 1500;
    static constexpr const char* kRouteLog = "dev route: [{}]/[{}]/(c:{}) -> [{}](c:{})";
    static constexpr const char* kRouteClearLog = "dev route clear: [{}](c:{})";
    static constexpr const char* kCreateVirLog = "create 61wVir [{}]. {}";

    static Snapshot find(const std::string& path) { return tq61w::findDevice(path); }
    template <typename F>
    static bool edit(qimo::GenericDevice& dev, F&& fn)
    {
        return tq61w::editCurrentScene(dev, std::forward<F>(fn));
    }
    static CommandPlan apply(Scene& s, const SetterCommand& c, const std::string& name, int pid)
    {
        return tq61w::applySetter(s, c, name, pid);
    }
    static tq61w::SceneRequests sceneWrite(const std::string& path, const Scene& s)
    {
        return tq61w::sceneRequests(path, s);
    }
    // Unlike the other model, no model word is added: the name is only ended at its first zero
    // byte and cut to the field.
    static std::string deviceName(const std::string& requested) { return actions::fieldName(requested); }
    static qimo::GenericDevice::Ptr createVirtual(const std::string& path) { return tq61w::createVirtualDevice(path); }
    static DeviceDataResultOf<Scene> fetch(const qimo::PortPtr& ctx, const std::string& ip, int announced, int port,
                                           FileLogger* log)
    {
        return tq61w::fetchDeviceData(ctx, ip, announced, port, log);
    }
    static std::string dump(const Scene& s) { return tq61w::dumpScene(s); }
};

} // namespace sevra::commands
