// Typed property keys of a sevra device in the device table, and the preset-id key of a scene.
#pragma once

#include "backends/qimo/DeviceKey.h"
#include "backends/qimo/PortContext.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sevra::keys {

// The head record of the device's model (TQ508DevHead or TQ61WDevHead); its pid names the current scene.
template <typename Head>
inline constexpr qimo::Key<std::shared_ptr<Head>> kHead{"head"};
inline constexpr qimo::Key<std::vector<std::string>> kPidList{"pidlist"}; // entry i = preset i + 1
inline constexpr qimo::Key<qimo::PortPtr> kCtx{"ctx"};                    // the session's UDP port
inline constexpr qimo::Key<qimo::PortPtr> kTcpCtx{"tcpCtx"};              // TQ61W: TCP to port 8999
inline constexpr qimo::Key<bool> kVirtual{"vir"};                         // present: a virtual device
inline constexpr qimo::Key<int> kHeartbeatMisses{"HBTx"};                 // level polls in a row without a reply
inline constexpr qimo::Key<bool> kHeartbeatLost{"HB"};                    // present: the heartbeat was lost
// Present once the GUI was told the device failed (a failed preset recall marks it offline
// there): the next search probes and reports it again instead of skipping it.
inline constexpr qimo::Key<bool> kLostInGui{"lostInGui"};

constexpr int kFirstPreset = 1;
constexpr int kLastPreset = 20;

inline bool isPresetId(int pid)
{
    return pid >= kFirstPreset && pid <= kLastPreset;
}
// The scene property of a preset: its decimal id ("1" .. "20").
inline std::string sceneKey(int pid)
{
    return std::to_string(pid);
}

} // namespace sevra::keys
