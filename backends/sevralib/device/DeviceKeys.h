// Property keys of a sevra device in the device table, and the preset-id key of a scene.
#pragma once

#include <cstdint>
#include <string>

namespace sevra::keys {

constexpr const char* kHead = "head";       // shared head record; its pid names the current scene
constexpr const char* kPidList = "pidlist"; // vector of preset names, entry i = preset i + 1
constexpr const char* kCtx = "ctx";         // the session's UDP port context
constexpr const char* kTcpCtx = "tcpCtx";   // TQ61W: the TCP connection to port 8999
constexpr const char* kVirtual = "vir";     // present: a virtual device (bool true)
constexpr const char* kHeartbeatMisses = "HBTx"; // int: level polls in a row without a reply
constexpr const char* kHeartbeatLost = "HB";     // present: the heartbeat was lost (bool true)

constexpr int kFirstPreset = 1;
constexpr int kLastPreset = 20;

inline bool isPresetId(int pid) { return pid >= kFirstPreset && pid <= kLastPreset; }
// The scene property of a preset: its decimal id ("1" .. "20").
inline std::string sceneKey(int pid) { return std::to_string(pid); }

} // namespace sevra::keys
