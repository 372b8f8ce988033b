// TQ508RW parameter commands as pure steps: what a command changes in the scene and what it sends.
#include "backends/sevralib/commands/Tq508Commands.h"

#include "backends/sevralib/commands/SetterSupport.h"
#include "backends/sevralib/tq/TqRequests.h"

#include <fmt/format.h>

namespace sevra::tq508rw {

using setters::payload;

namespace {

constexpr int kSwitchHoldMs = 0;    // mute and polarity: polls go on
constexpr int kLevelHoldMs = 100;   // gain, dynamics
constexpr int kFilterHoldMs = 1000; // PEQ, filters, delay

CommandPlan accepted(std::string logText, int holdOffMs, std::vector<std::string> requests)
{
    CommandPlan p;
    p.accepted = true;
    p.logText = std::move(logText);
    p.holdOffMs = holdOffMs;
    p.requests = std::move(requests);
    return p;
}

CommandPlan setFilter(TQ508SceneInfo& s, const SetterCommand& cmd, const std::string& name, bool highPass)
{
    const auto* p = payload<rtmsg::HlpfParam>(cmd);
    if (!p)
        return CommandPlan::refused(refusal(name, cmd, "no filter payload"));
    const auto half = setters::filterHalf(*p, highPass);
    if (!half)
        return CommandPlan::refused(refusal(name, cmd, setters::noDeviceCode("filter", p->type)));
    HlpfPair& pair = cmd.output ? s.outFilter : s.inFilter;
    uint8_t& bypass = highPass ? (cmd.output ? s.outHpfBypass : s.inHpfBypass)
                               : (cmd.output ? s.outLpfBypass : s.inLpfBypass);
    setters::storeHalf(pair, *half, highPass);
    bypass = half->bypass;
    const ProcAddr addr = addressOf(cmd);
    const char* proc = highPass ? (cmd.output ? block::kOutHpf : block::kInHpf)
                                : (cmd.output ? block::kOutLpf : block::kInLpf);
    std::string request = highPass ? encodeHpf(proc, addr, half->freq, half->code, true)
                                   : encodeLpf(proc, addr, half->freq, half->code, true);
    std::string log = highPass ? fmt::format("[<-] [{}]. Set Hpf:{}", name, half->freq)
                               : fmt::format("[<-] [{}]. Set Lpf: {}", name, half->freq);
    return accepted(std::move(log), kFilterHoldMs,
                    {std::move(request), encodeFilterBypass(proc, addr, half->bypass, true)});
}

CommandPlan setBypass(TQ508SceneInfo& s, const SetterCommand& cmd, const std::string& name)
{
    const auto* b = payload<rtmsg::BypassState>(cmd);
    if (!b)
        return CommandPlan::refused(refusal(name, cmd, "no bypass payload"));
    const uint8_t flag = b->on ? 1 : 0;
    uint8_t* target = nullptr;
    const char* proc = nullptr;
    const char* text = nullptr;
    if (!cmd.output) {
        if (b->block == fidByte(RtFid::Peq)) {
            target = &s.inPeqBypass;
            proc = block::kInPeq;
            text = "[<-] [{}]. Set inPEQBypass[{}]";
        }
    } else {
        switch (static_cast<RtFid>(b->block)) {
        case RtFid::Peq:
            target = &s.outPeqBypass;
            proc = block::kOutPeq;
            text = "[<-] [{}]. Set outPEQBypass[{}]";
            break;
        case RtFid::Delay:
            target = &s.outDelayBypass;
            proc = block::kOutDelay;
            text = "[<-] [{}]. Set outDelayBypass[{}]";
            break;
        case RtFid::Comp:
            target = &s.outCompBypass;
            proc = block::kOutComp;
            text = "[<-] [{}]. Set outCompBypass[{}]";
            break;
        case RtFid::Limit:
            target = &s.outLimitBypass;
            proc = block::kOutLimit;
            text = "[<-] [{}]. Set outLimitBypass[{}]";
            break;
        default:
            break;
        }
    }
    if (!target)
        return CommandPlan::refused(refusal(name, cmd, fmt::format("no bypass of block {} on this side", b->block)));
    *target = flag;
    return accepted(fmt::format(fmt::runtime(text), name, flag), 0,
                    {encodeProcBypass(proc, addressOf(cmd), flag, true)});
}

} // namespace

CommandPlan applySetter(TQ508SceneInfo& s, const SetterCommand& cmd, const std::string& name, int pid)
{
    // One input and one output, both channel 0.
    if (cmd.index != 0)
        return CommandPlan::refused(refusal(name, cmd, "the unit has only channel 0 on each side"));
    const ProcAddr addr = addressOf(cmd);
    const bool out = cmd.output;

    switch (cmd.code) {
    case RtFid::Mute:
    case RtFid::Inv: {
        const auto* on = payload<bool>(cmd);
        if (!on)
            break;
        const uint8_t v = *on ? 1 : 0;
        if (cmd.code == RtFid::Mute) {
            (out ? s.outMute : s.inMute) = v;
            return accepted(fmt::format("[<-] [{}]. Set Mute={}, PID[{}]", name, v, pid), kSwitchHoldMs,
                            {encodeMute(addr, v, true)});
        }
        (out ? s.outInverse : s.inInverse) = v;
        return accepted(fmt::format("[<-] [{}]. Set Inv={}", name, v), kSwitchHoldMs, {encodeInverse(addr, v, true)});
    }
    case RtFid::Gain: {
        const auto* db = payload<float>(cmd);
        if (!db)
            break;
        if (out)
            s.outGainDb = *db;
        else
            s.inGainDb = *db;
        return accepted(fmt::format("[<-] [{}]. Set Gain={}", name, *db), kLevelHoldMs,
                        {encodeGainDb(addr, *db, true)});
    }
    case RtFid::Delay: {
        const auto* d = payload<uint32_t>(cmd);
        if (!d)
            break;
        if (!out)
            return CommandPlan::refused(refusal(name, cmd, "the unit has its delay on the output only"));
        s.outDelay = static_cast<int32_t>(*d);
        return accepted(fmt::format("[<-] [{}]. Set Delay={}", name, *d), kFilterHoldMs,
                        {encodeDelay(block::kOutDelay, addr, *d, true)});
    }
    case RtFid::Peq: {
        const auto* p = payload<rtmsg::PeqParam>(cmd);
        if (!p)
            break;
        const int bands = out ? TQ508SceneInfo::kOutBands : TQ508SceneInfo::kInBands;
        if (p->eqid >= bands)
            return CommandPlan::refused(
                refusal(name, cmd, fmt::format("no band {} (the side has {})", p->eqid, bands)));
        const auto band = packPeqBand(*p);
        if (!band)
            return CommandPlan::refused(refusal(name, cmd, setters::noDeviceCode("PEQ", p->type)));
        if (out)
            s.outPeq[p->eqid] = *band;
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
        if (!out)
            return CommandPlan::refused(refusal(name, cmd, "the unit has its dynamics on the output only"));
        const DrcValues v = toSceneDynamics(*p);
        if (cmd.code == RtFid::Comp) {
            s.outComp = v;
            return accepted(fmt::format("[<-] [{}]. Set Comp, th={}, ra={}", name, v.trigDb, v.ratio), kLevelHoldMs,
                            {encodeComp(block::kOutComp, addr, v, true)});
        }
        s.outLimit = v;
        return accepted(fmt::format("[<-] [{}]. Set Limit[{}{}], th={}", name, "OUT", cmd.index + 1, v.trigDb),
                        kLevelHoldMs, {encodeLimit(block::kOutLimit, addr, v, true)});
    }
    case RtFid::Bypass:
        return setBypass(s, cmd, name);
    default:
        return CommandPlan::refused(refusal(name, cmd, "the unit has no such block"));
    }
    return CommandPlan::refused(refusal(name, cmd, "payload of another command"));
}

std::vector<std::string> sceneRequests(const std::string& path, const TQ508SceneInfo& s)
{
    ProcAddr in = inputAddr();
    in.devPath = path;
    ProcAddr out = outputAddr(0);
    out.devPath = path;
    // Bands go by their slot: a band byte read from a file never addresses another band.
    auto band = [](PeqBand b, int slot) {
        b.band = static_cast<uint8_t>(slot);
        return b;
    };

    std::vector<std::string> r;
    r.reserve(kSceneRequestCount);
    r.push_back(encodeMute(in, s.inMute, true));
    r.push_back(encodeInverse(in, s.inInverse, true));
    r.push_back(encodeGainDb(in, s.inGainDb, true));
    r.push_back(encodeHpf(block::kInHpf, in, s.inFilter.hpfFreq, s.inFilter.hpfCode, true));
    r.push_back(encodeLpf(block::kInLpf, in, s.inFilter.lpfFreq, s.inFilter.lpfCode, true));
    for (int i = 0; i < TQ508SceneInfo::kInBands; ++i)
        r.push_back(encodeBorderEq(block::kInPeq, in, band(s.inPeq[i], i), true));
    r.push_back(encodeProcBypass(block::kInPeq, in, s.inPeqBypass, true));
    r.push_back(encodeFilterBypass(block::kInHpf, in, s.inHpfBypass, true));
    r.push_back(encodeFilterBypass(block::kInLpf, in, s.inLpfBypass, true));

    r.push_back(encodeMute(out, s.outMute, true));
    r.push_back(encodeInverse(out, s.outInverse, true));
    r.push_back(encodeGainDb(out, s.outGainDb, true));
    r.push_back(encodeDelay(block::kOutDelay, out, static_cast<uint32_t>(s.outDelay), true));
    r.push_back(encodeComp(block::kOutComp, out, s.outComp, true));
    r.push_back(encodeLimit(block::kOutLimit, out, s.outLimit, true));
    r.push_back(encodeHpf(block::kOutHpf, out, s.outFilter.hpfFreq, s.outFilter.hpfCode, true));
    r.push_back(encodeLpf(block::kOutLpf, out, s.outFilter.lpfFreq, s.outFilter.lpfCode, true));
    for (int i = 0; i < TQ508SceneInfo::kOutBands; ++i)
        r.push_back(encodeBorderEq(block::kOutPeq, out, band(s.outPeq[i], i), true));
    r.push_back(encodeProcBypass(block::kOutPeq, out, s.outPeqBypass, true));
    r.push_back(encodeProcBypass(block::kOutDelay, out, s.outDelayBypass, true));
    r.push_back(encodeProcBypass(block::kOutComp, out, s.outCompBypass, true));
    r.push_back(encodeProcBypass(block::kOutLimit, out, s.outLimitBypass, true));
    r.push_back(encodeFilterBypass(block::kOutHpf, out, s.outHpfBypass, true));
    r.push_back(encodeFilterBypass(block::kOutLpf, out, s.outLpfBypass, true));
    return r;
}

} // namespace sevra::tq508rw
