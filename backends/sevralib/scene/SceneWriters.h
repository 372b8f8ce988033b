// Writers of unit replies into a scene that both models share: the port arrays, the bands and the
// blocks of an output.
#pragma once

#include "backends/sevralib/scene/OutputChannel.h"
#include "backends/sevralib/scene/SceneApply.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>

namespace sevra::writers {

// Calls write(-1, v) for the input port (4 of "inArr") and write(o, v) for each output port o the
// reply holds; ignored when it holds none of them.
template <typename Scene, typename Decoded, typename Write>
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

template <typename Scene>
ApplyResult applyMute(const nlohmann::json& reply, Scene& scene)
{
    return applyPorts<Scene>(decodeBoolArrays(reply), [&](int out, int32_t v) {
        (out < 0 ? scene.inMute : outputOf(scene, out).mute) = v ? 1 : 0;
    });
}

template <typename Scene>
ApplyResult applyInverse(const nlohmann::json& reply, Scene& scene)
{
    return applyPorts<Scene>(decodeBoolArrays(reply), [&](int out, int32_t v) {
        (out < 0 ? scene.inInverse : outputOf(scene, out).inverse) = v ? 1 : 0;
    });
}

template <typename Scene>
ApplyResult applyGainDb(const nlohmann::json& reply, Scene& scene)
{
    return applyPorts<Scene>(decodeGains(reply), [&](int out, float v) {
        if (out < 0)
            scene.inGainDb = v;
        else
            outputOf(scene, out).gainDb.set(v);
    });
}

// "nodeId" "0": input band "eqIndex"; "2": band of output out (-1: the reply names no output).
template <typename Scene>
ApplyResult applyBorderEq(const nlohmann::json& reply, Scene& scene, int out)
{
    const std::string node = replyMember(reply, "nodeId");
    if (node != "0" && !(node == "2" && out >= 0))
        return ApplyResult::ignored();
    auto d = decodeBorderEq(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    const PeqBand band = d.value.value;
    if (node == "0") {
        if (band.band >= Scene::kInBands)
            return ApplyResult::ignored();
        scene.inPeq[band.band] = band;
    } else {
        if (band.band >= Scene::kOutBands)
            return ApplyResult::ignored();
        outputOf(scene, out).peq[band.band] = band;
    }
    return ApplyResult::done();
}

// The decoded "val" of a bypass reply into flag; ignored for a null flag (a block the scene lacks).
ApplyResult applyBypassFlag(const nlohmann::json& reply, uint8_t* flag);

// The bypass flag of output block proc; null for a block an output does not have.
uint8_t* outputBypass(const OutputChannel& ch, const std::string& proc);

// Each block reply into its field.
ApplyResult applyHpf(const nlohmann::json& reply, HlpfPair& pair);
ApplyResult applyLpf(const nlohmann::json& reply, HlpfPair& pair);
ApplyResult applyDynamics(const nlohmann::json& reply, DrcValues& into, bool limiter);
ApplyResult applyDelay(const nlohmann::json& reply, PackedField<int32_t> into);

// The reply of output block proc: delay, filters and dynamics.
ApplyResult applyOutputProc(const nlohmann::json& reply, const std::string& proc, const OutputChannel& ch);

// From reply op to its writer, the same six ops on both models.
template <typename Setter>
std::map<std::string, Setter> replyTable(Setter mute, Setter inverse, Setter gain, Setter eq, Setter bypass,
                                         Setter proc)
{
    return {
        {"getMute", mute},   {"getInverse", inverse},         {"getGainDb", gain},
        {"getBorderEq", eq}, {"getBorderProcBypass", bypass}, {"getBorderProc", proc},
    };
}

} // namespace sevra::writers
