// Full parameter fetch of a TQ508RW unit into a new scene record.
#include "backends/sevralib/session/Tq508Fetch.h"

#include "backends/sevralib/device/Tq508SceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"

namespace sevra::tq508rw {

DeviceDataResult fetchDeviceData(const PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                 FileLogger* log)
{
    auto scene = std::make_shared<TQ508SceneInfo>();
    FetchPlan plan;
    plan.requests = buildQueryList();
    // Position of the encodeGetAllMcastRx request, which buildQueryList puts first for this model.
    plan.announcedIndex = 0;
    plan.postSendMs = 5;
    plan.protoText = "check 508Data proto error. ";
    plan.timeoutText = "check 508Data timeout!!!";
    plan.isSceneReply = [](const std::string& ops) { return sceneSetters().count(ops) != 0; };
    // at() throws for an ops text outside the table, so apply may run only for texts that
    // isSceneReply accepts. The scene is captured by reference and must stay in place until
    // runDataFetch returns.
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
    // A failed fetch hands over no scene, so a partly filled record never leaves this function;
    // the text, preset names and multicast data are passed on either way.
    if (r.code == 0)
        r.scene = std::move(scene);
    return r;
}

} // namespace sevra::tq508rw
