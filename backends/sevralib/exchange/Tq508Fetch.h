// Full parameter fetch of a TQ508RW unit into a new scene record.
#pragma once

#include "backends/sevralib/exchange/DataFetch.h"
#include "backends/sevralib/scene/TQ508SceneInfo.h"

#include <string>

class FileLogger;

namespace sevra::tq508rw {

using DeviceDataResult = DeviceDataResultOf<TQ508SceneInfo>;

// Sends the 31 requests of the fetch list one after the other (the first to the announced port,
// the others to port) and waits up to 1 s for each reply of the unit at unitIp, from the port
// asked. Text of a failure: "check 508Data timeout!!!" (code 2).
DeviceDataResult fetchDeviceData(const qimo::PortPtr& ctx, const std::string& unitIp, int announcedPort, int port,
                                 FileLogger* log = nullptr);

} // namespace sevra::tq508rw
