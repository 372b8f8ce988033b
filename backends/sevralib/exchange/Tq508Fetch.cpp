// Full parameter fetch of a TQ508RW unit into a new scene record.
#include "backends/sevralib/exchange/Tq508Fetch.h"

#include "backends/sevralib/scene/Tq508SceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"

namespace sevra::tq508rw {

DeviceDataResult fetchDeviceData(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                 FileLogger* log)
{
    FetchPlan plan;
    plan.requests = buildQueryList();
    plan.announcedIndex = 0;
    plan.postSendMs = 5;
    plan.timeoutText = "check 508Data timeout!!!";
    return fetchScene<TQ508SceneInfo>(ctx, unitIp, announcedPort, port, std::move(plan), sceneSetters(), log);
}

} // namespace sevra::tq508rw
