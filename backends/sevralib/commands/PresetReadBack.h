// Asks a unit which preset it has active, without changing anything on it.
#pragma once

#include "backends/qimo/DeviceExchange.h"

#include <optional>
#include <string>

class FileLogger;

namespace sevra {

// How long the read-back waits for the unit's "getDefaultFile" reply.
constexpr double kReadBackSeconds = 1.0;

// The unit's current preset (0 when it names none), from one "getDefaultFile" exchange with the
// unit at unitIp; nullopt when no such reply came in time or it did not decode. Unlike the
// discovery's preset fetch it never stores a preset on the unit.
std::optional<int> readCurrentPreset(const qimo::PortPtr& ctx, const std::string& unitIp, int port,
                                     FileLogger* log = nullptr, double waitSeconds = kReadBackSeconds);

} // namespace sevra
