// Writers of TQ61W replies into a scene: the one reply table of the probe and the full fetch.
#pragma once

#include "backends/sevralib/scene/SceneApply.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>

namespace sevra::tq61w {

using SceneSetter = ApplyResult (*)(const nlohmann::json& reply, TQ61WSceneInfo& scene);

// Port arrays: the input is port 4 of "inArr", the outputs ports 0 and 1 of "outArr"; a port
// missing from the reply leaves its field as it was.
ApplyResult applyMute(const nlohmann::json& reply, TQ61WSceneInfo& scene);
ApplyResult applyInverse(const nlohmann::json& reply, TQ61WSceneInfo& scene);
ApplyResult applyGainDb(const nlohmann::json& reply, TQ61WSceneInfo& scene);
// "nodeId" "0": input band "eqIndex" (0..15); "2": band 0..6 of output "portIndex" (0 or 1).
ApplyResult applyBorderEq(const nlohmann::json& reply, TQ61WSceneInfo& scene);
// Input: "procIndex" 0 PEQ, 1 high-pass, 2 delay, 3 compressor, 4 feedback, 5 FIR, 6 limiter,
// 7 expander, 8 gate, 9 generator. Output "portIndex": 0 delay, 1 PEQ, 2 high-pass, 3 low-pass,
// 4 compressor, 5 limiter.
ApplyResult applyProcBypass(const nlohmann::json& reply, TQ61WSceneInfo& scene);
// The block of the (nodeId, procIndex, portIndex) triple; the FIR comes over TCP, not here.
ApplyResult applyBorderProc(const nlohmann::json& reply, TQ61WSceneInfo& scene);

// From reply op to its writer ("getMute", "getInverse", "getGainDb", "getBorderEq",
// "getBorderProcBypass", "getBorderProc"); built once.
const std::map<std::string, SceneSetter>& sceneSetters();

} // namespace sevra::tq61w

namespace sevra {
// The same table under the name the probe uses.
inline const std::map<std::string, tq61w::SceneSetter>& replyParsers()
{
    return tq61w::sceneSetters();
}
} // namespace sevra
