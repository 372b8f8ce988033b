// Messages the sessions send about a found unit: its header, its stream route and its full report.
#pragma once

#include "backends/sevralib/scene/TQ508SceneInfo.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"
#include "backends/sevralib/tq/TqReplies.h"
#include "common/kyv/aes67_route_info.h"
#include "common/kyv/dev_headers.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sevra {

// The header of a unit found by discovery: type words and address from the path, one input,
// `outputs` outputs, state 0, not virtual.
kyv::devheader_ptr foundDeviceHeader(const std::string& path, const std::string& name, uint8_t pid, int32_t outputs);

// The unit's current receive route: its entry's stream, stream channel = the entry's slot,
// receiver channel = the entry's id, received by the unit at recvPath.
kyv::aes67_route_info streamRouteOf(const McastRxInfo& entry, const std::string& recvPath);

namespace tq508rw {
// Every parameter message of the scene, then the preset list and Online 2, back to back.
std::string buildReport(const std::string& path, const TQ508SceneInfo& scene,
                        const std::vector<std::string>& presetNames);
} // namespace tq508rw

namespace tq61w {
std::string buildReport(const std::string& path, const TQ61WSceneInfo& scene,
                        const std::vector<std::string>& presetNames);
} // namespace tq61w

} // namespace sevra
