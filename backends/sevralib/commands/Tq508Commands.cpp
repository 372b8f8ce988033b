// TQ508RW parameter commands as pure steps: what a command changes in the scene and what it sends.
#include "backends/sevralib/commands/Tq508Commands.h"

#include "backends/sevralib/commands/ChannelSetter.h"
#include "backends/sevralib/tq/TqRequests.h"

namespace sevra::tq508rw {

namespace {

// Turns one parameter command into a scene change with its requests, and a whole scene into the
// full list of set requests. Setters work through a Channel, a set of pointers into the caller's
// scene, so a stored value lands there directly and the scene must outlive the Channel. Nothing is
// sent here: the caller gets a plan or a list of encoded strings.
const setters::ChannelRules kRules{
    0,    // mute and polarity: polls go on
    100,  // gain, dynamics
    1000, // PEQ, filters, delay
    "the unit has its delay on the output only",
    "the unit has its dynamics on the output only",
    "",
};

setters::Channel inputChannel(TQ508SceneInfo& s)
{
    // The delay, compressor and limiter members keep their defaults because this input has none of
    // them; kRules holds the texts for delay and dynamics.
    setters::Channel ch;
    ch.mute = &s.inMute;
    ch.inverse = &s.inInverse;
    ch.gainDb = packedField(&s.inGainDb);
    ch.filter = &s.inFilter;
    ch.hpfBypass = &s.inHpfBypass;
    ch.lpfBypass = &s.inLpfBypass;
    ch.peq = s.inPeq;
    ch.bands = TQ508SceneInfo::kInBands;
    ch.hpfBlock = block::kInHpf;
    ch.lpfBlock = block::kInLpf;
    ch.peqBlock = block::kInPeq;
    return ch;
}

CommandPlan setBypass(TQ508SceneInfo& s, const SetterCommand& cmd, const std::string& name)
{
    return setters::applyBypass(
        cmd, name,
        [&](uint8_t code) -> setters::BypassTarget {
            // Output 0 is fixed here because applySetter has already refused every other index.
            if (cmd.output)
                return setters::outputBypass(outputOf(s, 0), code);
            // PEQ is the one input block with a target here. Another code, such as Delay, gets the
            // empty target.
            if (code == fidByte(RtFid::Peq))
                return {&s.inPeqBypass, block::kInPeq, "inPEQBypass"};
            return {};
        },
        false);
}

} // namespace

CommandPlan applySetter(TQ508SceneInfo& s, const SetterCommand& cmd, const std::string& name, int pid)
{
    // One input and one output, both channel 0.
    if (cmd.index != 0)
        return CommandPlan::refused(refusal(name, cmd, "the unit has only channel 0 on each side"));
    if (cmd.code == RtFid::Bypass)
        return setBypass(s, cmd, name);
    const setters::Channel ch =
        cmd.output ? setters::outputChannel(outputOf(s, 0), TQ508SceneInfo::kOutBands) : inputChannel(s);
    // An empty result means the channel code did not take the command, so it ends in the refusal
    // below.
    if (auto plan = setters::applyChannelCommand(ch, kRules, cmd, name, pid))
        return *plan;
    return CommandPlan::refused(refusal(name, cmd, "the unit has no such block"));
}

std::vector<std::string> sceneRequests(const std::string& path, const TQ508SceneInfo& s)
{
    ProcAddr in = inputAddr();
    in.devPath = path;
    ProcAddr out = outputAddr(0);
    out.devPath = path;

    std::vector<std::string> r;
    r.reserve(kSceneRequestCount);
    // The order of these calls is the order of the requests, with the input's values ahead of its
    // bypass flags. Besides the PEQ bands the input gives 8 requests: 5 values and 3 flags.
    r.push_back(encodeMute(in, s.inMute, true));
    r.push_back(encodeInverse(in, s.inInverse, true));
    r.push_back(encodeGainDb(in, s.inGainDb, true));
    r.push_back(encodeHpf(block::kInHpf, in, s.inFilter.hpfFreq, s.inFilter.hpfCode, true));
    r.push_back(encodeLpf(block::kInLpf, in, s.inFilter.lpfFreq, s.inFilter.lpfCode, true));
    setters::appendBands(r, block::kInPeq, in, s.inPeq, TQ508SceneInfo::kInBands);
    r.push_back(encodeProcBypass(block::kInPeq, in, s.inPeqBypass, true));
    r.push_back(encodeFilterBypass(block::kInHpf, in, s.inHpfBypass, true));
    r.push_back(encodeFilterBypass(block::kInLpf, in, s.inLpfBypass, true));

    setters::appendOutput(r, out, outputOf(s, 0), TQ508SceneInfo::kOutBands);
    return r;
}

} // namespace sevra::tq508rw
