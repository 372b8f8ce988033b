// TQ61W parameter commands as pure steps: what a command changes in the scene and what it sends.
#include "backends/sevralib/commands/Tq61wCommands.h"

#include "backends/sevralib/commands/SetterSupport.h"
#include "backends/sevralib/tq/TqRequests.h"

#include <fmt/format.h>

namespace sevra::tq61w {

using setters::payload;

namespace {

constexpr int kSwitchHoldMs = 100; // mute, polarity, gain, dynamics, feedback, gate
constexpr int kFilterHoldMs = 1000; // PEQ, filters, delay, FIR

CommandPlan accepted(std::string logText, int holdOffMs, std::vector<std::string> requests)
{
    CommandPlan p;
    p.accepted = true;
    p.logText = std::move(logText);
    p.holdOffMs = holdOffMs;
    p.requests = std::move(requests);
    return p;
}

CommandPlan setFilter(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name, bool highPass)
{
    const auto* p = payload<rtmsg::HlpfParam>(cmd);
    if (!p)
        return CommandPlan::refused(refusal(name, cmd, "no filter payload"));
    // The input chain has a high-pass filter only.
    if (!highPass && !cmd.output)
        return CommandPlan::refused(refusal(name, cmd, "the unit has no low-pass filter on its input"));
    const auto half = setters::filterHalf(*p, highPass);
    if (!half)
        return CommandPlan::refused(refusal(name, cmd, setters::noDeviceCode("filter", p->type)));
    const int o = cmd.index;
    HlpfPair& pair = cmd.output ? s.outFilter[o] : s.inFilter;
    uint8_t& bypass = highPass ? (cmd.output ? s.outHpfBypass[o] : s.inHpfBypass) : s.outLpfBypass[o];
    setters::storeHalf(pair, *half, highPass);
    bypass = half->bypass;
    const ProcAddr addr = addressOf(cmd);
    const char* proc = highPass ? (cmd.output ? block::kOutHpf : block::kInHpf) : block::kOutLpf;
    std::string request = highPass ? encodeHpf(proc, addr, half->freq, half->code, true)
                                   : encodeLpf(proc, addr, half->freq, half->code, true);
    std::string log = highPass ? fmt::format("[<-] [{}]. Set Hpf:{}", name, half->freq)
                               : fmt::format("[<-] [{}]. Set Lpf: {}", name, half->freq);
    return accepted(std::move(log), kFilterHoldMs,
                    {std::move(request), encodeFilterBypass(proc, addr, half->bypass, true)});
}

struct BypassTarget
{
    uint8_t* flag = nullptr;
    const char* proc = nullptr;
    const char* text = nullptr;
};

BypassTarget inputBypass(TQ61WSceneInfo& s, uint8_t code)
{
    switch (static_cast<RtFid>(code)) {
    case RtFid::Peq: return {&s.inPeqBypass, block::kInPeq, "[<-] [{}]. Set inPEQBypass[{}]"};
    case RtFid::Delay: return {&s.inDelayBypass, block::kInDelay, "[<-] [{}]. Set inDelayBypass[{}]"};
    case RtFid::Comp: return {&s.inCompBypass, block::kInComp, "[<-] [{}]. Set inCompBypass[{}]"};
    case RtFid::Limit: return {&s.inLimitBypass, block::kInLimit, "[<-] [{}]. Set inLimitBypass[{}]"};
    case RtFid::Expand: return {&s.inExpandBypass, block::kInExpand, "[<-] [{}]. Set inExpandBypass[{}]"};
    case RtFid::Feedback: return {&s.inFeedbackBypass, block::kInFeedback, "[<-] [{}]. Set inFeedbackBypass[{}]"};
    case RtFid::NoiseGate: return {&s.inGateBypass, block::kInGate, "[<-] [{}]. Set inNoiseGateBypass[{}]"};
    case RtFid::SigGen: return {&s.inSigGenBypass, block::kInSigGen, "[<-] [{}]. Set inSigGenBypass[{}]"};
    case RtFid::Fir: return {&s.inFirBypass, block::kInFir, "[<-] [{}]. Set inFirBypass[{}]"};
    default: return {};
    }
}

BypassTarget outputBypass(TQ61WSceneInfo& s, uint8_t code, int o)
{
    switch (static_cast<RtFid>(code)) {
    case RtFid::Peq: return {&s.outPeqBypass[o], block::kOutPeq, "[<-] [{}]. Set outPEQBypass[{}][{}]"};
    case RtFid::Delay: return {&s.outDelayBypass[o], block::kOutDelay, "[<-] [{}]. Set outDelayBypass[{}][{}]"};
    case RtFid::Comp: return {&s.outCompBypass[o], block::kOutComp, "[<-] [{}]. Set outCompBypass[{}][{}]"};
    case RtFid::Limit: return {&s.outLimitBypass[o], block::kOutLimit, "[<-] [{}]. Set outLimitBypass[{}][{}]"};
    default: return {};
    }
}

CommandPlan setBypass(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name)
{
    const auto* b = payload<rtmsg::BypassState>(cmd);
    if (!b)
        return CommandPlan::refused(refusal(name, cmd, "no bypass payload"));
    const BypassTarget t = cmd.output ? outputBypass(s, b->block, cmd.index) : inputBypass(s, b->block);
    if (!t.flag)
        return CommandPlan::refused(refusal(name, cmd, fmt::format("no bypass of block {} on this side", b->block)));
    const uint8_t flag = b->on ? 1 : 0;
    *t.flag = flag;
    std::string log = cmd.output ? fmt::format(fmt::runtime(t.text), name, cmd.index, flag)
                                 : fmt::format(fmt::runtime(t.text), name, flag);
    return accepted(std::move(log), 0, {encodeProcBypass(t.proc, addressOf(cmd), flag, true)});
}

// Blocks of the input chain only: expander, feedback suppressor, noise gate, signal generator, FIR.
CommandPlan setInputOnly(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name)
{
    if (cmd.output)
        return CommandPlan::refused(refusal(name, cmd, "the unit has this block on its input only"));
    const ProcAddr addr = addressOf(cmd);
    switch (cmd.code) {
    case RtFid::Expand:
        if (const auto* p = payload<rtmsg::DrcParam>(cmd)) {
            const DrcValues v = toSceneDynamics(*p);
            s.inExpand = v;
            return accepted(fmt::format("[<-] [{}]. Set Expand, th={}, ra={}", name, v.trigDb, v.ratio),
                            kSwitchHoldMs, {encodeComp(block::kInExpand, addr, v, true)});
        }
        break;
    case RtFid::Feedback:
        if (const auto* p = payload<rtmsg::FeedbackParam>(cmd)) {
            const int32_t level = toSceneFeedback(*p);
            s.feedback = level;
            return accepted(fmt::format("[<-] [{}]. Set Feedback:{}", name, level), kSwitchHoldMs,
                            {encodeFeedback(block::kInFeedback, addr, level, true)});
        }
        break;
    case RtFid::NoiseGate:
        if (const auto* p = payload<rtmsg::NoiseGateParam>(cmd)) {
            const GateValues v = toSceneGate(*p);
            s.gate = v;
            return accepted(fmt::format("[<-] [{}]. Set NoiseGate: TH={}", name, v.trigDb), kSwitchHoldMs,
                            {encodeNoiseGate(block::kInGate, addr, v, true)});
        }
        break;
    case RtFid::SigGen:
        if (const auto* p = payload<rtmsg::SigGenParam>(cmd)) {
            const SigGenValues v = toSceneSigGen(*p);
            s.sigGen = v;
            return accepted(fmt::format("[<-] [{}]. Set SigGen: TYPE={}", name, v.mode), 0,
                            {encodeSigGen(block::kInSigGen, addr, v, true)});
        }
        break;
    case RtFid::Fir:
        if (const auto* p = payload<rtmsg::FirParam>(cmd)) {
            s.fir = toSceneFir(*p);
            const float c160 = s.fir.coeff[160];
            CommandPlan plan = accepted(fmt::format("[<-] [{}]. Set FIR[160] = [{}]", name, c160), kFilterHoldMs, {});
            plan.tcpRequest = encodeFir(block::kInFir, addr, s.fir, true);
            return plan;
        }
        break;
    default:
        break;
    }
    return CommandPlan::refused(refusal(name, cmd, "payload of another command"));
}

} // namespace

CommandPlan applySetter(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name, int pid)
{
    if (cmd.output ? (cmd.index < 0 || cmd.index >= TQ61WSceneInfo::kOutputs) : cmd.index != 0)
        return CommandPlan::refused(refusal(name, cmd, cmd.output ? "the unit has outputs 0 and 1 only"
                                                                  : "the unit has input 0 only"));
    const ProcAddr addr = addressOf(cmd);
    const bool out = cmd.output;
    const int o = cmd.index;

    switch (cmd.code) {
    case RtFid::Mute:
    case RtFid::Inv: {
        const auto* on = payload<bool>(cmd);
        if (!on)
            break;
        const uint8_t v = *on ? 1 : 0;
        if (cmd.code == RtFid::Mute) {
            (out ? s.outMute[o] : s.inMute) = v;
            return accepted(fmt::format("[<-] [{}]. Set Mute={}, PID[{}]", name, v, pid), kSwitchHoldMs,
                            {encodeMute(addr, v, true)});
        }
        (out ? s.outInverse[o] : s.inInverse) = v;
        return accepted(fmt::format("[<-] [{}]. Set Inv={}", name, v), kSwitchHoldMs, {encodeInverse(addr, v, true)});
    }
    case RtFid::Gain: {
        const auto* db = payload<float>(cmd);
        if (!db)
            break;
        if (out)
            s.outGainDb[o] = *db;
        else
            s.inGainDb = *db;
        return accepted(fmt::format("[<-] [{}]. Set Gain={}", name, *db), kSwitchHoldMs,
                        {encodeGainDb(addr, *db, true)});
    }
    case RtFid::Delay: {
        const auto* d = payload<uint32_t>(cmd);
        if (!d)
            break;
        if (out)
            s.outDelay[o] = static_cast<int32_t>(*d);
        else
            s.inDelay = static_cast<int32_t>(*d);
        return accepted(fmt::format("[<-] [{}]. Set Delay={}", name, *d), kFilterHoldMs,
                        {encodeDelay(out ? block::kOutDelay : block::kInDelay, addr, *d, true)});
    }
    case RtFid::Peq: {
        const auto* p = payload<rtmsg::PeqParam>(cmd);
        if (!p)
            break;
        const int bands = out ? TQ61WSceneInfo::kOutBands : TQ61WSceneInfo::kInBands;
        if (p->eqid >= bands)
            return CommandPlan::refused(
                refusal(name, cmd, fmt::format("no band {} (the side has {})", p->eqid, bands)));
        const auto band = packPeqBand(*p);
        if (!band)
            return CommandPlan::refused(refusal(name, cmd, setters::noDeviceCode("PEQ", p->type)));
        if (out)
            s.outPeq[o][p->eqid] = *band;
        else
            s.inPeq[p->eqid] = *band;
        return accepted(fmt::format("[<-] [{}]. Set PEQ[{}], F={}, G={}, Q={}", name, p->eqid + 1, band->freq,
                                    band->gain, band->q),
                        kFilterHoldMs, {encodeBorderEq(out ? block::kOutPeq : block::kInPeq, addr, *band, true)});
    }
    case RtFid::Hpf:
        return setFilter(s, cmd, name, true);
    case RtFid::Lpf:
        return setFilter(s, cmd, name, false);
    case RtFid::Comp:
    case RtFid::Limit: {
        const auto* p = payload<rtmsg::DrcParam>(cmd);
        if (!p)
            break;
        const DrcValues v = toSceneDynamics(*p);
        if (cmd.code == RtFid::Comp) {
            (out ? s.outComp[o] : s.inComp) = v;
            return accepted(fmt::format("[<-] [{}]. Set Comp, th={}, ra={}", name, v.trigDb, v.ratio), kSwitchHoldMs,
                            {encodeComp(out ? block::kOutComp : block::kInComp, addr, v, true)});
        }
        (out ? s.outLimit[o] : s.inLimit) = v;
        return accepted(fmt::format("[<-] [{}]. Set Limit[{}{}], th={}", name, out ? "OUT" : "IN", o + 1, v.trigDb),
                        kSwitchHoldMs, {encodeLimit(out ? block::kOutLimit : block::kInLimit, addr, v, true)});
    }
    case RtFid::Expand:
    case RtFid::Feedback:
    case RtFid::NoiseGate:
    case RtFid::SigGen:
    case RtFid::Fir:
        return setInputOnly(s, cmd, name);
    case RtFid::Bypass:
        return setBypass(s, cmd, name);
    default:
        return CommandPlan::refused(refusal(name, cmd, "the unit has no such block"));
    }
    return CommandPlan::refused(refusal(name, cmd, "payload of another command"));
}

SceneRequests sceneRequests(const std::string& path, const TQ61WSceneInfo& s)
{
    ProcAddr in = inputAddr();
    in.devPath = path;
    auto band = [](PeqBand b, int slot) {
        b.band = static_cast<uint8_t>(slot);
        return b;
    };

    SceneRequests out;
    auto& r = out.udp;
    r.reserve(kSceneDatagramCount);
    r.push_back(encodeMute(in, s.inMute, true));
    r.push_back(encodeInverse(in, s.inInverse, true));
    r.push_back(encodeGainDb(in, s.inGainDb, true));
    r.push_back(encodeDelay(block::kInDelay, in, static_cast<uint32_t>(s.inDelay), true));
    r.push_back(encodeComp(block::kInComp, in, s.inComp, true));
    r.push_back(encodeLimit(block::kInLimit, in, s.inLimit, true));
    r.push_back(encodeComp(block::kInExpand, in, s.inExpand, true));
    r.push_back(encodeFeedback(block::kInFeedback, in, s.feedback, true));
    r.push_back(encodeNoiseGate(block::kInGate, in, s.gate, true));
    r.push_back(encodeSigGen(block::kInSigGen, in, s.sigGen, true));
    r.push_back(encodeHpf(block::kInHpf, in, s.inFilter.hpfFreq, s.inFilter.hpfCode, true));
    // Bands go by their slot: a band byte read from a file never addresses another band.
    for (int i = 0; i < TQ61WSceneInfo::kInBands; ++i)
        r.push_back(encodeBorderEq(block::kInPeq, in, band(s.inPeq[i], i), true));
    r.push_back(encodeProcBypass(block::kInPeq, in, s.inPeqBypass, true));
    r.push_back(encodeFilterBypass(block::kInHpf, in, s.inHpfBypass, true));
    r.push_back(encodeProcBypass(block::kInDelay, in, s.inDelayBypass, true));
    r.push_back(encodeProcBypass(block::kInComp, in, s.inCompBypass, true));
    r.push_back(encodeProcBypass(block::kInLimit, in, s.inLimitBypass, true));
    r.push_back(encodeProcBypass(block::kInExpand, in, s.inExpandBypass, true));
    r.push_back(encodeProcBypass(block::kInFeedback, in, s.inFeedbackBypass, true));
    r.push_back(encodeProcBypass(block::kInGate, in, s.inGateBypass, true));
    r.push_back(encodeProcBypass(block::kInSigGen, in, s.inSigGenBypass, true));
    r.push_back(encodeProcBypass(block::kInFir, in, s.inFirBypass, true));

    for (int o = 0; o < TQ61WSceneInfo::kOutputs; ++o) {
        ProcAddr a = outputAddr(o);
        a.devPath = path;
        r.push_back(encodeMute(a, s.outMute[o], true));
        r.push_back(encodeInverse(a, s.outInverse[o], true));
        r.push_back(encodeGainDb(a, s.outGainDb[o], true));
        r.push_back(encodeDelay(block::kOutDelay, a, static_cast<uint32_t>(s.outDelay[o]), true));
        r.push_back(encodeComp(block::kOutComp, a, s.outComp[o], true));
        r.push_back(encodeLimit(block::kOutLimit, a, s.outLimit[o], true));
        r.push_back(encodeHpf(block::kOutHpf, a, s.outFilter[o].hpfFreq, s.outFilter[o].hpfCode, true));
        r.push_back(encodeLpf(block::kOutLpf, a, s.outFilter[o].lpfFreq, s.outFilter[o].lpfCode, true));
        for (int i = 0; i < TQ61WSceneInfo::kOutBands; ++i)
            r.push_back(encodeBorderEq(block::kOutPeq, a, band(s.outPeq[o][i], i), true));
        r.push_back(encodeProcBypass(block::kOutPeq, a, s.outPeqBypass[o], true));
        r.push_back(encodeProcBypass(block::kOutDelay, a, s.outDelayBypass[o], true));
        r.push_back(encodeProcBypass(block::kOutComp, a, s.outCompBypass[o], true));
        r.push_back(encodeProcBypass(block::kOutLimit, a, s.outLimitBypass[o], true));
        r.push_back(encodeFilterBypass(block::kOutHpf, a, s.outHpfBypass[o], true));
        r.push_back(encodeFilterBypass(block::kOutLpf, a, s.outLpfBypass[o], true));
    }
    out.fir = encodeFir(block::kInFir, in, s.fir, true);
    return out;
}

} // namespace sevra::tq61w
