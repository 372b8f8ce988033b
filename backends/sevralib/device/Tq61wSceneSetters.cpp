// Writers of TQ61W replies into a scene: the one reply table of the probe and the full fetch.
#include "backends/sevralib/device/Tq61wSceneSetters.h"

#include <algorithm>
#include <limits>

namespace sevra::tq61w {

namespace {

using Scene = TQ61WSceneInfo;

// Calls write once for each port found in the reply, with -1 for the input and 0 upwards for an
// output. A reply with the input and output 1 gives write(-1, ...) and write(1, ...), and output 0
// keeps its old value. The result is ignored only when no port was found.
template <typename Decoded, typename Write>
ApplyResult applyPorts(const Decoded& d, Write write)
{
    if (!d.ok)
        return ApplyResult::failed(d.error);
    bool any = false;
    if (auto in = portValue(d.value, false, kInputPortIndex)) {
        write(-1, *in);
        any = true;
    }
    for (int o = 0; o < Scene::kOutputs; ++o) {
        if (auto out = portValue(d.value, true, o)) {
            write(o, *out);
            any = true;
        }
    }
    return any ? ApplyResult::done() : ApplyResult::ignored();
}

// Holds a count above the signed maximum at 2147483647, so that a stored delay can't become
// negative.
int32_t delayField(uint32_t v)
{
    return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
}

// The output a reply names with "portIndex" (0 or 1); -1 for any other or a missing one.
int outputOf(const nlohmann::json& reply)
{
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
    // The conditional yields the field itself, not a copy, so the assignment goes straight into
    // the scene. The sign must be tested before out is used as an index, as -1 stands for the
    // input.
    return applyPorts(decodeBoolArrays(reply), [&](int out, int32_t v) {
        (out < 0 ? scene.inMute : scene.outMute[out]) = v ? 1 : 0;
    });
}

ApplyResult applyInverse(const nlohmann::json& reply, Scene& scene)
{
    return applyPorts(decodeBoolArrays(reply), [&](int out, int32_t v) {
        (out < 0 ? scene.inInverse : scene.outInverse[out]) = v ? 1 : 0;
    });
}

ApplyResult applyGainDb(const nlohmann::json& reply, Scene& scene)
{
    return applyPorts(decodeGains(reply), [&](int out, float v) {
        if (out < 0)
            scene.inGainDb = v;
        else
            scene.outGainDb[out] = v;
    });
}

// Stores one band in the slot its own number names. An input reply needs no portIndex, while an
// output reply without a known one is ignored before decoding, so out is a valid index by the time
// outPeq is written.
ApplyResult applyBorderEq(const nlohmann::json& reply, Scene& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const int out = outputOf(reply);
    if (node != "0" && !(node == "2" && out >= 0))
        return ApplyResult::ignored();
    auto d = decodeBorderEq(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    const PeqBand band = d.value.value;
    if (node == "0") {
        // The band number comes from the unit, so it is checked against the count of the array it
        // will index; a band equal to the count is already out of range.
        if (band.band >= Scene::kInBands)
            return ApplyResult::ignored();
        scene.inPeq[band.band] = band;
    } else {
        if (band.band >= Scene::kOutBands)
            return ApplyResult::ignored();
        scene.outPeq[out][band.band] = band;
    }
    return ApplyResult::done();
}

// Looks up the flag first and decodes afterwards, so an unknown block, node or output is ignored
// and not reported as a failed decode. The flag points into the scene and is used only within this
// call.
ApplyResult applyProcBypass(const nlohmann::json& reply, Scene& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    uint8_t* flag = nullptr;
    if (node == "0") {
        // Input blocks are numbered differently from the TQ508RW: "2" is the delay here and the
        // LPF there, so the two models' tables can't be swapped.
        static const std::map<std::string, uint8_t Scene::*> g_input = {
            {"0", &Scene::inPeqBypass},   {"1", &Scene::inHpfBypass},      {"2", &Scene::inDelayBypass},
            {"3", &Scene::inCompBypass},  {"4", &Scene::inFeedbackBypass}, {"5", &Scene::inFirBypass},
            {"6", &Scene::inLimitBypass}, {"7", &Scene::inExpandBypass},   {"8", &Scene::inGateBypass},
            {"9", &Scene::inSigGenBypass},
        };
        auto it = g_input.find(proc);
        if (it != g_input.end())
            flag = &(scene.*(it->second));
    } else if (node == "2") {
        // Each entry names a whole per-output array, not a single flag; the index from outputOf
        // then picks the element.
        static const std::map<std::string, uint8_t (Scene::*)[Scene::kOutputs]> g_output = {
            {"0", &Scene::outDelayBypass}, {"1", &Scene::outPeqBypass},  {"2", &Scene::outHpfBypass},
            {"3", &Scene::outLpfBypass},   {"4", &Scene::outCompBypass}, {"5", &Scene::outLimitBypass},
        };
        auto it = g_output.find(proc);
        const int out = outputOf(reply);
        // Without the test on out, the -1 for an unknown portIndex would point before the start of
        // the array.
        if (it != g_output.end() && out >= 0)
            flag = &(scene.*(it->second))[out];
    }
    if (!flag)
        return ApplyResult::ignored();
    auto d = decodeVal(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    *flag = d.value.value ? 1 : 0;
    return ApplyResult::done();
}

// Writes the parameters of one block, chosen by node, procIndex and, for outputs, portIndex. Each
// branch decodes before it assigns, so a failed reply leaves the block's old values in place. The
// PEQ is ignored here on both nodes, as its bands go through applyBorderEq.
ApplyResult applyBorderProc(const nlohmann::json& reply, Scene& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    // The lambdas take the target by reference, which lets the input and either output share the
    // same decoding. This one leaves the LPF half of the pair alone.
    auto hpf = [&](HlpfPair& pair) {
        auto d = decodeHpf(reply);
        if (!d.ok)
            return ApplyResult::failed(d.error);
        pair.hpfCode = d.value.value.hpfCode;
        pair.hpfFreq = d.value.value.hpfFreq;
        return ApplyResult::done();
    };
    auto lpf = [&](HlpfPair& pair) {
        auto d = decodeLpf(reply);
        if (!d.ok)
            return ApplyResult::failed(d.error);
        pair.lpfCode = d.value.value.lpfCode;
        pair.lpfFreq = d.value.value.lpfFreq;
        return ApplyResult::done();
    };
    auto dynamics = [&](DrcValues& into, bool limiter) {
        auto d = limiter ? decodeLimit(reply) : decodeComp(reply);
        if (!d.ok)
            return ApplyResult::failed(d.error);
        into = d.value.value;
        return ApplyResult::done();
    };
    if (node == "0") {
        if (proc == "1")
            return hpf(scene.inFilter);
        if (proc == "2") {
            auto d = decodeObjInt(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.inDelay = delayField(d.value.value);
            return ApplyResult::done();
        }
        if (proc == "3")
            return dynamics(scene.inComp, false);
        if (proc == "4") {
            auto d = decodeFeedback(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.feedback = d.value.value;
            return ApplyResult::done();
        }
        if (proc == "6")
            return dynamics(scene.inLimit, true);
        // The expander's reply is decoded in the compressor's form, hence false.
        if (proc == "7")
            return dynamics(scene.inExpand, false);
        if (proc == "8") {
            auto d = decodeNoiseGate(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.gate = d.value.value;
            return ApplyResult::done();
        }
        // The only value kept for this block is a gain, so the single-gain decoder is used and not
        // the port arrays of applyGainDb.
        if (proc == "9") {
            auto d = decodeGainDb(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.sigGen = d.value.value;
            return ApplyResult::done();
        }
        // Ends the input node here, so that "5", the FIR, is ignored. Its block is not taken from
        // these replies but is added to the scene by registerDevice.
        return ApplyResult::ignored();
    }
    const int out = outputOf(reply);
    // From here on out is 0 or 1, so the branches below index the output arrays without another
    // check.
    if (node != "2" || out < 0)
        return ApplyResult::ignored();
    if (proc == "0") {
        auto d = decodeObjInt(reply);
        if (!d.ok)
            return ApplyResult::failed(d.error);
        scene.outDelay[out] = delayField(d.value.value);
        return ApplyResult::done();
    }
    if (proc == "2")
        return hpf(scene.outFilter[out]);
    if (proc == "3")
        return lpf(scene.outFilter[out]);
    if (proc == "4")
        return dynamics(scene.outComp[out], false);
    if (proc == "5")
        return dynamics(scene.outLimit[out], true);
    return ApplyResult::ignored();
}

// The table is built on the first call and shared by every later one. Its writers have one
// signature, so a caller can pick one by the reply's op name and call it without knowing which
// block it fills.
const std::map<std::string, SceneSetter>& sceneSetters()
{
    static const std::map<std::string, SceneSetter> g_setters = {
        {"getMute", &applyMute},
        {"getInverse", &applyInverse},
        {"getGainDb", &applyGainDb},
        {"getBorderEq", &applyBorderEq},
        {"getBorderProcBypass", &applyProcBypass},
        {"getBorderProc", &applyBorderProc},
    };
    return g_setters;
}

} // namespace sevra::tq61w
