// Writers of TQ61W replies into a scene: the one reply table of the probe and the full fetch.
#include "backends/sevralib/scene/Tq61wSceneSetters.h"

#include "backends/sevralib/scene/SceneWriters.h"

namespace sevra::tq61w {

namespace {

using Scene = TQ61WSceneInfo;

// The output a reply names with "portIndex" (0 or 1); -1 for any other or a missing one.
int outputOf(const nlohmann::json& reply)
{
    // The value is compared as text, so only exactly "0" or "1" names an output. Callers must rule
    // out -1 before using the result as an index.
    const std::string p = replyMember(reply, "portIndex");
    if (p == "0")
        return 0;
    if (p == "1")
        return 1;
    return -1;
}

} // namespace

ApplyResult applyMute(const nlohmann::json& reply, Scene& scene)
{
    return writers::applyMute(reply, scene);
}

ApplyResult applyInverse(const nlohmann::json& reply, Scene& scene)
{
    return writers::applyInverse(reply, scene);
}

ApplyResult applyGainDb(const nlohmann::json& reply, Scene& scene)
{
    return writers::applyGainDb(reply, scene);
}

ApplyResult applyBorderEq(const nlohmann::json& reply, Scene& scene)
{
    // The output goes on even when it is -1, as for an input band's reply that carries no
    // "portIndex"; nothing is refused here.
    return writers::applyBorderEq(reply, scene, outputOf(reply));
}

// Works in two steps: the reply's members select the address of one flag in the scene, then a
// single call handles the reply for that flag.
ApplyResult applyProcBypass(const nlohmann::json& reply, Scene& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    // Stays null when the node, the processor or the output matches nothing below; applyBypassFlag
    // is then called with null.
    uint8_t* flag = nullptr;
    if (node == "0") {
        // Holds member pointers, not addresses, so the one static table serves whichever scene is
        // passed in. For "6" it yields inLimitBypass, which is then bound to this scene.
        static const std::map<std::string, uint8_t Scene::*> g_input = {
            {"0", &Scene::inPeqBypass},    {"1", &Scene::inHpfBypass},      {"2", &Scene::inDelayBypass},
            {"3", &Scene::inCompBypass},   {"4", &Scene::inFeedbackBypass}, {"5", &Scene::inFirBypass},
            {"6", &Scene::inLimitBypass},  {"7", &Scene::inExpandBypass},   {"8", &Scene::inGateBypass},
            {"9", &Scene::inSigGenBypass},
        };
        auto it = g_input.find(proc);
        if (it != g_input.end())
            flag = &(scene.*(it->second));
    } else if (node == "2") {
        const int out = outputOf(reply);
        // The range check comes first, so -1 never reaches the scene's accessor. The qualified
        // name picks that accessor, not the reply reader of the same name above.
        if (out >= 0)
            flag = writers::outputBypass(sevra::outputOf(scene, out), proc);
    }
    return writers::applyBypassFlag(reply, flag);
}

ApplyResult applyBorderProc(const nlohmann::json& reply, Scene& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    if (node == "0") {
        if (proc == "1")
            return writers::applyHpf(reply, scene.inFilter);
        if (proc == "2")
            return writers::applyDelay(reply, packedField(&scene.inDelay));
        if (proc == "3")
            return writers::applyDynamics(reply, scene.inComp, false);
        if (proc == "4") {
            // Decoded into a local first: a reply that fails to decode leaves the scene's old
            // feedback block whole.
            auto d = decodeFeedback(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.feedback = d.value.value;
            return ApplyResult::done();
        }
        // The last argument is true for the limiter alone; compressor and expander pass false.
        if (proc == "6")
            return writers::applyDynamics(reply, scene.inLimit, true);
        if (proc == "7")
            return writers::applyDynamics(reply, scene.inExpand, false);
        if (proc == "8") {
            auto d = decodeNoiseGate(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.gate = d.value.value;
            return ApplyResult::done();
        }
        if (proc == "9") {
            auto d = decodeGainDb(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.sigGen = d.value.value;
            return ApplyResult::done();
        }
        // Input processors without a branch above, such as "0" and "5", end here with the scene
        // untouched.
        return ApplyResult::ignored();
    }
    const int out = outputOf(reply);
    // A reply for node "2" without a valid "portIndex" is ignored, not reported as failed.
    if (node != "2" || out < 0)
        return ApplyResult::ignored();
    return writers::applyOutputProc(reply, proc, sevra::outputOf(scene, out));
}

const std::map<std::string, SceneSetter>& sceneSetters()
{
    // The arguments are positional and share one type, so swapping two would still compile but
    // bind ops to the wrong writers.
    static const auto g_setters = writers::replyTable<SceneSetter>(&applyMute, &applyInverse, &applyGainDb,
                                                                   &applyBorderEq, &applyProcBypass, &applyBorderProc);
    return g_setters;
}

} // namespace sevra::tq61w
