// Full parameter fetch of a TQ61W unit into a new scene record (all but the FIR, which comes over TCP).
#include "backends/sevralib/exchange/Tq61wFetch.h"

#include "backends/sevralib/scene/Tq61wSceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"

namespace sevra::tq61w {

DeviceDataResult fetchDeviceData(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                 FileLogger* log)
{
    FetchPlan plan;
    plan.requests = buildQueryList();
    plan.announcedIndex = 1;
    plan.postSendMs = 1;
    plan.holdExchangeMutex = true;
    plan.printHits = true;
    plan.timeoutText = "check 61wData timeout!!!";
    return fetchScene<TQ61WSceneInfo>(ctx, unitIp, announcedPort, port, std::move(plan), sceneSetters(), log);
}

} // namespace sevra::tq61w
