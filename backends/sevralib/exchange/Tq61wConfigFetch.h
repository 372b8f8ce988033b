// TQ61W configuration fetch over TCP: the unit's FIR block, repaired to the form this program uses.
#pragma once

#include "backends/qimo/DeviceExchange.h"
#include "backends/sevralib/tq/TqValues.h"

#include <cstdint>
#include <memory>
#include <string>

class FileLogger;

namespace sevra::tq61w {

// code 0 (text empty): fir is set, tcpCtx is the connection this call opened (empty when the caller
// gave one). Failures leave fir and tcpCtx empty, and a connection this call opened is closed again:
//   1 "check 61w FirData Error. " + reason  - bytes that are no reply, a broken config, a closed link
//   2 "check 61w FirData failed. has a Short Stream..., type=.., tick=.., data:.." - only replies
//     without "config" came
//   3 "check 61w FirData timeout!!!" - no reply within the read time
//   4 "ctx write failed. " + reason
//   5 "create ctx failed. " + reason
//   6 "ctx connect timeout"
struct ConfigResult {
    int32_t code = 0;
    std::shared_ptr<FirBlock> fir;
    qimo::PortPtr tcpCtx;
    std::string text;
};

constexpr double kConfigConnectSeconds = 2.0;
constexpr double kConfigReadSeconds = 3.0;

// Asks the unit for its configuration: {"devId","ops":"getConfig","uiTag":"dspUiTag"} after a 4-byte
// little-endian length. A FIR of another type than 3 is replaced by a unit impulse of 512 taps and
// written back to the unit. The exchange runs as a task on the TCP port's worker, so it never writes
// to the socket while a queued send does.
ConfigResult fetchConfig(const std::string& devId, const std::string& localIp, const std::string& unitIp, int port,
                         qimo::PortPtr existing = nullptr, FileLogger* log = nullptr);

} // namespace sevra::tq61w
