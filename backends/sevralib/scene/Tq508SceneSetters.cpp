// Writers of TQ508RW replies into a scene: one per reply op of the full fetch.
#include "backends/sevralib/scene/Tq508SceneSetters.h"

#include "backends/sevralib/scene/SceneWriters.h"

namespace sevra::tq508rw {

// The one output takes every "nodeId" "2" reply, whatever its "portIndex".
constexpr int kOutput = 0;

// Fixes the shared template to this model's record. The table in sceneSetters() needs plain
// functions of the SceneSetter signature.
ApplyResult applyMute(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    return writers::applyMute(reply, scene);
}

ApplyResult applyInverse(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    return writers::applyInverse(reply, scene);
}

ApplyResult applyGainDb(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    return writers::applyGainDb(reply, scene);
}

ApplyResult applyBorderEq(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    // Passing a fixed output means the "names no output" case of the shared writer does not arise
    // here.
    return writers::applyBorderEq(reply, scene, kOutput);
}

ApplyResult applyProcBypass(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    // Stays null for an input block without a flag, such as procIndex "3", and applyBypassFlag
    // then ignores the reply. The indexes are compared as text, so a numeric procIndex reads as
    // empty and matches no input block.
    uint8_t* flag = nullptr;
    if (node == "0") {
        if (proc == "0")
            flag = &scene.inPeqBypass;
        else if (proc == "1")
            flag = &scene.inHpfBypass;
        else if (proc == "2")
            flag = &scene.inLpfBypass;
    } else if (node == "2") {
        flag = writers::outputBypass(outputOf(scene, kOutput), proc);
    }
    return writers::applyBypassFlag(reply, flag);
}

ApplyResult applyBorderProc(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    if (node == "0") {
        if (proc == "1")
            return writers::applyHpf(reply, scene.inFilter);
        if (proc == "2")
            return writers::applyLpf(reply, scene.inFilter);
    } else if (node == "2") {
        return writers::applyOutputProc(reply, proc, outputOf(scene, kOutput));
    }
    // Also reached for input procIndex "0": the PEQ bands come through applyBorderEq instead.
    return ApplyResult::ignored();
}

const std::map<std::string, SceneSetter>& sceneSetters()
{
    // All six parameters have the same type, so swapped arguments would still compile and send
    // replies to the wrong writer. Keep the order mute, inverse, gain, eq, bypass, proc.
    static const auto g_setters = writers::replyTable<SceneSetter>(&applyMute, &applyInverse, &applyGainDb,
                                                                   &applyBorderEq, &applyProcBypass, &applyBorderProc);
    return g_setters;
}

} // namespace sevra::tq508rw
