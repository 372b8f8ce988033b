// Current-preset fetch: which preset a unit has active, and a preset 1 for a unit that has none.
#pragma once

#include "backends/qimo/DeviceExchange.h"

#include <cstdint>
#include <string>

class FileLogger;

namespace sevra {

// code 0 "succ"; 2 "pack size == 0" (no reply of the unit in the window); 3 "resList > 1" (not exactly
// one reply); 4 "invaild key" (not a "getDefaultFile" reply); 5 "save as pid-1 error"; 6 "switch pid-1
// error"; 7 "bad preset name. " + reason (the reply's "name" does not name a preset 0..20).
// pid is 255 until a reply was decoded.
struct PidReply {
    uint8_t code = 0;
    uint8_t pid = 255;
    std::string text = "succ";
};

// How long the fetch collects the unit's reply.
constexpr double kPidWindowSeconds = 0.1;

// Both models speak the same exchange. Only datagrams from unitIp count; log may be null.
PidReply fetchPidFrom(const qimo::PortPtr& ctx, const std::string& unitIp, int port, FileLogger* log = nullptr);

namespace tq508rw {
inline PidReply fetchPid(const qimo::PortPtr& ctx, const std::string& unitIp, int port, FileLogger* log = nullptr)
{
    return fetchPidFrom(ctx, unitIp, port, log);
}
inline PidReply fetchCurrentPreset(const qimo::PortPtr& ctx, const std::string& unitIp, int port,
                                   FileLogger* log = nullptr)
{
    return fetchPidFrom(ctx, unitIp, port, log);
}
} // namespace tq508rw

namespace tq61w {
inline PidReply fetchPid(const qimo::PortPtr& ctx, const std::string& unitIp, int port, FileLogger* log = nullptr)
{
    return fetchPidFrom(ctx, unitIp, port, log);
}
inline PidReply fetchCurrentPreset(const qimo::PortPtr& ctx, const std::string& unitIp, int port,
                                   FileLogger* log = nullptr)
{
    return fetchPidFrom(ctx, unitIp, port, log);
}
} // namespace tq61w

} // namespace sevra
