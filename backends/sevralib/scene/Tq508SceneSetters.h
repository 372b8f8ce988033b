// Writers of TQ508RW replies into a scene: one per reply op of the full fetch.
#pragma once

#include "backends/sevralib/scene/SceneApply.h"
#include "backends/sevralib/scene/TQ508SceneInfo.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace sevra::tq508rw {

using SceneSetter = ApplyResult (*)(const nlohmann::json& reply, TQ508SceneInfo& scene);

// Port arrays: the input is port 4 of "inArr", the output port 0 of "outArr"; a port missing from
// the reply leaves its field as it was.
ApplyResult applyMute(const nlohmann::json& reply, TQ508SceneInfo& scene);
ApplyResult applyInverse(const nlohmann::json& reply, TQ508SceneInfo& scene);
ApplyResult applyGainDb(const nlohmann::json& reply, TQ508SceneInfo& scene);
// "nodeId" "0": input band "eqIndex" (0..3); "2": output band (0..5).
ApplyResult applyBorderEq(const nlohmann::json& reply, TQ508SceneInfo& scene);
// The bypass byte of the (nodeId, procIndex) block.
ApplyResult applyProcBypass(const nlohmann::json& reply, TQ508SceneInfo& scene);
// The block of the (nodeId, procIndex) pair: input filters, output delay, filters and dynamics.
ApplyResult applyBorderProc(const nlohmann::json& reply, TQ508SceneInfo& scene);

// From reply op ("getMute", "getInverse", "getGainDb", "getBorderEq", "getBorderProcBypass",
// "getBorderProc") to its writer; built once.
const std::map<std::string, SceneSetter>& sceneSetters();

} // namespace sevra::tq508rw
