// Full parameter fetch of a TQ61W unit into a new scene record (all but the FIR, which comes over TCP).
#include "backends/sevralib/session/Tq61wFetch.h"

#include "backends/sevralib/device/Tq61wSceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"

namespace sevra::tq61w {

DeviceDataResult fetchDeviceData(const PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                 FileLogger* log)
{
    auto scene = std::make_shared<TQ61WSceneInfo>();
    FetchPlan plan;
    plan.requests = buildQueryList();
    // The encodeGetAllMcastRx request stands at index 1 here, because buildQueryList puts the
    // signal generator bypass in front of it. Keep the two in step when the order of the list
    // changes.
    plan.announcedIndex = 1;
    plan.postSendMs = 1;
    plan.holdExchangeMutex = true;
    plan.printHits = true;
    plan.protoText = "check 61wData proto error. ";
    plan.timeoutText = "check 61wData timeout!!!";
    plan.isSceneReply = [](const std::string& ops) { return sceneSetters().count(ops) != 0; };
    // Needs an ops text that isSceneReply accepted, since at() throws for an unknown one. Each
    // accepted reply fills its part of the same scene record.
    plan.apply = [&scene](const std::string& ops, const nlohmann::json& reply) {
        return sceneSetters().at(ops)(reply, *scene);
    };
    FetchOutcome o = runDataFetch(ctx, unitIp, announcedPort, port, plan, log);

    DeviceDataResult r;
    r.code = o.code;
    r.text = std::move(o.text);
    r.pidNames = std::move(o.pidNames);
    r.mcastRx = std::move(o.mcastRx);
    r.hasMcastRx = o.hasMcastRx;
    // Only a complete fetch gives the scene away; on any other code the partly filled record is
    // dropped here.
    if (r.code == 0)
        r.scene = std::move(scene);
    return r;
}

} // namespace sevra::tq61w
