// Full parameter fetch of a TQ61W unit into a new scene record (all but the FIR, which comes over TCP).
#pragma once

#include "backends/sevralib/exchange/DataFetch.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"

#include <string>

class FileLogger;

namespace sevra::tq61w {

using DeviceDataResult = DeviceDataResultOf<TQ61WSceneInfo>;

// Sends the 76 requests of the fetch list one after the other (the second, "getAllMcastRx", to the
// announced port, the others to port), holding the port's exchange mutex around each request and its
// wait of up to 1 s. Text of a failure: "check 61wData timeout!!!" (code 2). Replies of other
// senders, or from another port than the one asked, are ignored.
DeviceDataResult fetchDeviceData(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                 FileLogger* log = nullptr);

} // namespace sevra::tq61w
