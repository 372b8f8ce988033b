// TQ61W parameter commands as pure steps: what a command changes in the scene and what it sends.
#include "backends/sevralib/commands/Tq61wCommands.h"

#include "backends/sevralib/commands/ChannelSetter.h"
#include "backends/sevralib/commands/SetterSupport.h"
#include "backends/sevralib/tq/TqRequests.h"

#include <fmt/format.h>

namespace sevra::tq61w {

using setters::accepted;
using setters::payload;

namespace {

// Turns one parameter command into a scene change with its requests, and a whole scene into its
// datagrams plus one FIR request. applySetter checks the channel first, then picks one of three
// ways: bypass flags, blocks found on the input only, or the settings that go through a Channel of
// pointers into the scene. The later steps use the index without checking it again, so that check
// has to stay in front. Nothing is sent here; the FIR is kept apart from the datagrams in both
// results.
constexpr int kSwitchHoldMs = 100;  // mute, polarity, gain, dynamics, feedback, gate
constexpr int kFilterHoldMs = 1000; // PEQ, filters, delay, FIR

// The two empty texts are for delay and dynamics, which this input has, so only the low-pass needs
// a reason for refusal.
const setters::ChannelRules kRules{
    kSwitchHoldMs, kSwitchHoldMs, kFilterHoldMs, "", "", "the unit has no low-pass filter on its input"};

// The input chain has a high-pass filter only.
setters::Channel inputChannel(TQ61WSceneInfo& s)
{
    // The pointers lead into the caller's scene, so the Channel is valid only while that scene
    // lives. lpfBypass and lpfBlock keep their defaults, as the input has no low-pass.
    setters::Channel ch;
    ch.mute = &s.inMute;
    ch.inverse = &s.inInverse;
    ch.gainDb = packedField(&s.inGainDb);
    ch.delay = packedField(&s.inDelay);
    ch.comp = &s.inComp;
    ch.limit = &s.inLimit;
    ch.filter = &s.inFilter;
    ch.hpfBypass = &s.inHpfBypass;
    ch.peq = s.inPeq;
    ch.bands = TQ61WSceneInfo::kInBands;
    ch.delayBlock = block::kInDelay;
    ch.compBlock = block::kInComp;
    ch.limitBlock = block::kInLimit;
    ch.hpfBlock = block::kInHpf;
    ch.peqBlock = block::kInPeq;
    return ch;
}

setters::BypassTarget inputBypass(TQ61WSceneInfo& s, uint8_t code)
{
    // The code comes from the payload as a plain byte, so a value outside this list is possible
    // and ends in the empty target. Hpf is not listed either; its flag is reached through
    // hpfBypass of the Channel.
    switch (static_cast<RtFid>(code)) {
        case RtFid::Peq: return {&s.inPeqBypass, block::kInPeq, "inPEQBypass"};
        case RtFid::Delay: return {&s.inDelayBypass, block::kInDelay, "inDelayBypass"};
        case RtFid::Comp: return {&s.inCompBypass, block::kInComp, "inCompBypass"};
        case RtFid::Limit: return {&s.inLimitBypass, block::kInLimit, "inLimitBypass"};
        case RtFid::Expand: return {&s.inExpandBypass, block::kInExpand, "inExpandBypass"};
        case RtFid::Feedback: return {&s.inFeedbackBypass, block::kInFeedback, "inFeedbackBypass"};
        case RtFid::NoiseGate: return {&s.inGateBypass, block::kInGate, "inNoiseGateBypass"};
        case RtFid::SigGen: return {&s.inSigGenBypass, block::kInSigGen, "inSigGenBypass"};
        case RtFid::Fir: return {&s.inFirBypass, block::kInFir, "inFirBypass"};
        default: return {};
    }
}

CommandPlan setBypass(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name)
{
    return setters::applyBypass(
        cmd, name,
        [&](uint8_t code) {
            // cmd.index selects the output record here and relies on the range check in
            // applySetter.
            return cmd.output ? setters::outputBypass(outputOf(s, cmd.index), code) : inputBypass(s, code);
        },
        cmd.output);
}

// Blocks of the input chain only: expander, feedback suppressor, noise gate, signal generator, FIR.
CommandPlan setInputOnly(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name)
{
    // Refusing before the switch keeps an output command from changing the input's fields, which
    // are the only ones stored below.
    if (cmd.output)
        return CommandPlan::refused(refusal(name, cmd, "the unit has this block on its input only"));
    const ProcAddr addr = addressOf(cmd);
    switch (cmd.code) {
        case RtFid::Expand:
            // A payload of another type gives null, and the case then breaks to the refusal at the
            // end with nothing stored. The other cases follow the same pattern.
            if (const auto* p = payload<rtmsg::DrcParam>(cmd)) {
                // The value is converted once, and the same result is stored, logged and encoded,
                // so the scene and the request agree.
                const DrcValues v = toSceneDynamics(*p);
                s.inExpand = v;
                // The expander shares the compressor's encoder; the block number kInExpand is what
                // directs the request to the expander.
                return accepted(
                    fmt::format("[<-] [{}]. Set Expand, th={}, ra={}", name, byValue(v.trigDb), byValue(v.ratio)),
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
                return accepted(fmt::format("[<-] [{}]. Set NoiseGate: TH={}", name, byValue(v.trigDb)), kSwitchHoldMs,
                                {encodeNoiseGate(block::kInGate, addr, v, true)});
            }
            break;
        case RtFid::SigGen:
            if (const auto* p = payload<rtmsg::SigGenParam>(cmd)) {
                const SigGenValues v = toSceneSigGen(*p);
                s.sigGen = v;
                // The hold-off is 0 here, while the other blocks in this function use 100 or 1000
                // ms.
                return accepted(fmt::format("[<-] [{}]. Set SigGen: TYPE={}", name, v.mode), 0,
                                {encodeSigGen(block::kInSigGen, addr, v, true)});
            }
            break;
        case RtFid::Fir:
            if (const auto* p = payload<rtmsg::FirParam>(cmd)) {
                s.fir = toSceneFir(*p);
                // fmt::format takes its arguments by reference, so the coefficient is first copied
                // into a plain local float.
                const float c160 = s.fir.coeff[160];
                CommandPlan plan =
                    accepted(fmt::format("[<-] [{}]. Set FIR[160] = [{}]", name, c160), kFilterHoldMs, {});
                // The plan was built with an empty request list, because the whole FIR set travels
                // in tcpRequest. It is encoded from the record just stored.
                plan.tcpRequest = encodeFir(block::kInFir, addr, s.fir, true);
                return plan;
            }
            break;
        default: break;
    }
    // Reached when the payload type does not match the code. The default case also ends here, but
    // applySetter passes in only the five codes handled above.
    return CommandPlan::refused(refusal(name, cmd, "payload of another command"));
}

} // namespace

CommandPlan applySetter(TQ61WSceneInfo& s, const SetterCommand& cmd, const std::string& name, int pid)
{
    // The index is signed, so outputs need both bounds: with outputs 0 and 1, both -1 and 2 are
    // refused. On the input side anything but 0 is refused.
    if (cmd.output ? (cmd.index < 0 || cmd.index >= TQ61WSceneInfo::kOutputs) : cmd.index != 0)
        return CommandPlan::refused(
            refusal(name, cmd, cmd.output ? "the unit has outputs 0 and 1 only" : "the unit has input 0 only"));
    // These codes are taken out before a Channel is built, since it carries no fields for the
    // input-only blocks.
    switch (cmd.code) {
        case RtFid::Expand:
        case RtFid::Feedback:
        case RtFid::NoiseGate:
        case RtFid::SigGen:
        case RtFid::Fir: return setInputOnly(s, cmd, name);
        case RtFid::Bypass: return setBypass(s, cmd, name);
        default: break;
    }
    const setters::Channel ch =
        cmd.output ? setters::outputChannel(outputOf(s, cmd.index), TQ61WSceneInfo::kOutBands) : inputChannel(s);
    // An empty result means the command was not handled as a channel setting; a refusal made
    // inside comes back as a plan and keeps its own reason.
    if (auto plan = setters::applyChannelCommand(ch, kRules, cmd, name, pid))
        return *plan;
    return CommandPlan::refused(refusal(name, cmd, "the unit has no such block"));
}

SceneRequests sceneRequests(const std::string& path, const TQ61WSceneInfo& s)
{
    // This one address, completed with the device path, serves every input request and the FIR
    // request at the end.
    ProcAddr in = inputAddr();
    in.devPath = path;
    SceneRequests out;
    auto& r = out.udp;
    r.reserve(kSceneDatagramCount);
    // The order of the calls is the order of the datagrams. Besides the PEQ bands the input gives
    // 21: 11 values, then 10 bypass flags.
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
    setters::appendBands(r, block::kInPeq, in, s.inPeq, TQ61WSceneInfo::kInBands);
    r.push_back(encodeProcBypass(block::kInPeq, in, s.inPeqBypass, true));
    r.push_back(encodeFilterBypass(block::kInHpf, in, s.inHpfBypass, true));
    r.push_back(encodeProcBypass(block::kInDelay, in, s.inDelayBypass, true));
    r.push_back(encodeProcBypass(block::kInComp, in, s.inCompBypass, true));
    r.push_back(encodeProcBypass(block::kInLimit, in, s.inLimitBypass, true));
    r.push_back(encodeProcBypass(block::kInExpand, in, s.inExpandBypass, true));
    r.push_back(encodeProcBypass(block::kInFeedback, in, s.inFeedbackBypass, true));
    r.push_back(encodeProcBypass(block::kInGate, in, s.inGateBypass, true));
    r.push_back(encodeProcBypass(block::kInSigGen, in, s.inSigGenBypass, true));
    // Only the FIR's bypass flag goes as a datagram; its coefficients are in out.fir.
    r.push_back(encodeProcBypass(block::kInFir, in, s.inFirBypass, true));

    // The outputs follow the input in index order, each with its own address, so all requests of
    // output 0 come before those of output 1.
    for (int o = 0; o < TQ61WSceneInfo::kOutputs; ++o) {
        ProcAddr a = outputAddr(o);
        a.devPath = path;
        setters::appendOutput(r, a, outputOf(s, o), TQ61WSceneInfo::kOutBands);
    }
    // Kept out of the udp list, so it does not count towards kSceneDatagramCount and the caller
    // must send it separately.
    out.fir = encodeFir(block::kInFir, in, s.fir, true);
    return out;
}

} // namespace sevra::tq61w
