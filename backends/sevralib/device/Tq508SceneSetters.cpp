// Writers of TQ508RW replies into a scene: one per reply op of the full fetch.
#include "backends/sevralib/device/Tq508SceneSetters.h"

#include <algorithm>
#include <limits>

namespace sevra::tq508rw {

namespace {

// Reads the input value and the value of output 0 from one reply and hands both to write, which
// must test each, since either can be absent. Only a reply with neither is ignored; a failed
// decode never reaches write.
template <typename V, typename Decoded, typename Write>
ApplyResult applyPorts(const Decoded& d, Write write)
{
    if (!d.ok)
        return ApplyResult::failed(d.error);
    const auto in = portValue(d.value, false, kInputPortIndex);
    const auto out = portValue(d.value, true, 0);
    if (!in && !out)
        return ApplyResult::ignored();
    write(in, out);
    return ApplyResult::done();
}

// Keeps a large unsigned count from turning negative in the signed scene field: 4294967295 becomes
// 2147483647, where a plain cast would give -1.
int32_t delayField(uint32_t v)
{
    return static_cast<int32_t>(std::min<uint32_t>(v, std::numeric_limits<int32_t>::max()));
}

} // namespace

ApplyResult applyMute(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    return applyPorts<int32_t>(decodeBoolArrays(reply), [&](auto in, auto out) {
        // Tests whether the reply has the port, not its value: a present 0 must still be written
        // to clear the flag, while an absent port keeps its old state.
        if (in)
            scene.inMute = *in ? 1 : 0;
        if (out)
            scene.outMute = *out ? 1 : 0;
    });
}

ApplyResult applyInverse(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    return applyPorts<int32_t>(decodeBoolArrays(reply), [&](auto in, auto out) {
        if (in)
            scene.inInverse = *in ? 1 : 0;
        if (out)
            scene.outInverse = *out ? 1 : 0;
    });
}

// Gains are stored as decoded, with no range check or rounding here.
ApplyResult applyGainDb(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    return applyPorts<float>(decodeGains(reply), [&](auto in, auto out) {
        if (in)
            scene.inGainDb = *in;
        if (out)
            scene.outGainDb = *out;
    });
}

// Stores one band per reply, in the slot that the decoded band number names. The node is checked
// before decoding, so a reply for another node counts as ignored and not as failed, whatever its
// content.
ApplyResult applyBorderEq(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    if (node != "0" && node != "2")
        return ApplyResult::ignored();
    auto d = decodeBorderEq(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    const PeqBand band = d.value.value;
    if (node == "0") {
        // Each node has its own band count, so the limit is checked per branch. With the four
        // input bands, band 3 is stored and band 4 is ignored; without the test it would be
        // written past the array.
        if (band.band >= TQ508SceneInfo::kInBands)
            return ApplyResult::ignored();
        scene.inPeq[band.band] = band;
    } else {
        if (band.band >= TQ508SceneInfo::kOutBands)
            return ApplyResult::ignored();
        scene.outPeq[band.band] = band;
    }
    return ApplyResult::done();
}

// Works in two steps: nodeId and procIndex choose a member of the scene, then the value is decoded
// and written through that choice. Nothing in the scene changes until both steps have succeeded.
ApplyResult applyProcBypass(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    // A pointer to member names the field without touching the scene; it stays null for an unknown
    // pair.
    uint8_t TQ508SceneInfo::*field = nullptr;
    // The same procIndex means different blocks on the two nodes: "1" is the HPF on the input but
    // the PEQ on the output, so the node has to be tested first.
    if (node == "0") {
        if (proc == "0")
            field = &TQ508SceneInfo::inPeqBypass;
        else if (proc == "1")
            field = &TQ508SceneInfo::inHpfBypass;
        else if (proc == "2")
            field = &TQ508SceneInfo::inLpfBypass;
    } else if (node == "2") {
        if (proc == "0")
            field = &TQ508SceneInfo::outDelayBypass;
        else if (proc == "1")
            field = &TQ508SceneInfo::outPeqBypass;
        else if (proc == "2")
            field = &TQ508SceneInfo::outHpfBypass;
        else if (proc == "3")
            field = &TQ508SceneInfo::outLpfBypass;
        else if (proc == "4")
            field = &TQ508SceneInfo::outCompBypass;
        else if (proc == "5")
            field = &TQ508SceneInfo::outLimitBypass;
    }
    if (!field)
        return ApplyResult::ignored();
    auto d = decodeVal(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    scene.*field = d.value.value ? 1 : 0;
    return ApplyResult::done();
}

// Writes the parameters of one block, using the same node and procIndex numbering as
// applyProcBypass. The PEQ indexes ("0" on the input, "1" on the output) have a bypass flag there
// but end as ignored here, because bands come in through applyBorderEq.
ApplyResult applyBorderProc(const nlohmann::json& reply, TQ508SceneInfo& scene)
{
    const std::string node = replyMember(reply, "nodeId");
    const std::string proc = replyMember(reply, "procIndex");
    // Writes only the HPF members, so the LPF values already in the pair survive; lpf below does
    // the reverse.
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
    // The flag must match the block, as it decides how the reply is decoded: true for the limiter,
    // false for the compressor.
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
        if (proc == "2")
            return lpf(scene.inFilter);
    } else if (node == "2") {
        if (proc == "0") {
            auto d = decodeObjInt(reply);
            if (!d.ok)
                return ApplyResult::failed(d.error);
            scene.outDelay = delayField(d.value.value);
            return ApplyResult::done();
        }
        if (proc == "2")
            return hpf(scene.outFilter);
        if (proc == "3")
            return lpf(scene.outFilter);
        if (proc == "4")
            return dynamics(scene.outComp, false);
        if (proc == "5")
            return dynamics(scene.outLimit, true);
    }
    return ApplyResult::ignored();
}

// Maps a reply's op name to its writer. The map is built once, on the first call, and the returned
// reference stays valid for the rest of the run. It is const, so callers look up with find, and an
// op without an entry has no writer.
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

} // namespace sevra::tq508rw
