// The parameter commands both models take on a channel, written once over the channel's fields.
#include "backends/sevralib/commands/ChannelSetter.h"

#include "backends/sevralib/commands/SetterSupport.h"
#include "backends/sevralib/tq/TqRequests.h"

#include <fmt/format.h>

namespace sevra::setters {

namespace {

// Serves both the Hpf and Lpf commands; highPass picks the half, block and bypass flag. Each
// refusal returns before the first store, so a refused command leaves the channel's fields as they
// were.
CommandPlan setFilter(const Channel& ch, const ChannelRules& rules, const SetterCommand& cmd, const std::string& name,
                      bool highPass)
{
    const auto* p = payload<rtmsg::HlpfParam>(cmd);
    if (!p)
        return CommandPlan::refused(refusal(name, cmd, "no filter payload"));
    // A null lpfBypass marks a side without a low-pass filter. The test has to come before the
    // bypass store below, which dereferences the pointer.
    if (!highPass && !ch.lpfBypass)
        return CommandPlan::refused(refusal(name, cmd, rules.noLowPass));
    // Comes back empty when the filter type has no device code, and the refusal then names that
    // type.
    const auto half = filterHalf(*p, highPass);
    if (!half)
        return CommandPlan::refused(refusal(name, cmd, noDeviceCode("filter", p->type)));
    storeHalf(*ch.filter, *half, highPass);
    *(highPass ? ch.hpfBypass : ch.lpfBypass) = half->bypass;
    // The filter request and the bypass request carry the same address and block, so both reach
    // the half that was just stored.
    const ProcAddr addr = addressOf(cmd);
    const char* proc = highPass ? ch.hpfBlock : ch.lpfBlock;
    std::string request = highPass ? encodeHpf(proc, addr, half->freq, half->code, true)
                                   : encodeLpf(proc, addr, half->freq, half->code, true);
    std::string log = highPass ? fmt::format("[<-] [{}]. Set Hpf:{}", name, byValue(half->freq))
                               : fmt::format("[<-] [{}]. Set Lpf: {}", name, byValue(half->freq));
    // The bypass state comes with the filter payload, so one command yields two requests: first
    // frequency and code, then the bypass flag.
    return accepted(std::move(log), rules.filterHoldMs,
                    {std::move(request), encodeFilterBypass(proc, addr, half->bypass, true)});
}

} // namespace

// Three outcomes: an accepted plan, a refused plan, or nullopt when the code is not a channel
// parameter, which leaves the command to the caller. Fields are written before the plan is
// returned, so the scene already holds the new value when the requests go out.
std::optional<CommandPlan> applyChannelCommand(const Channel& ch, const ChannelRules& rules, const SetterCommand& cmd,
                                               const std::string& name, int pid)
{
    const ProcAddr addr = addressOf(cmd);
    // A break inside a case means that the payload has the wrong type; it leads to the shared
    // refusal after the switch.
    switch (cmd.code) {
        case RtFid::Mute:
        case RtFid::Inv: {
            const auto* on = payload<bool>(cmd);
            if (!on)
                break;
            // The field and the request take the same byte, 1 for true and 0 for false.
            const uint8_t v = *on ? 1 : 0;
            if (cmd.code == RtFid::Mute) {
                *ch.mute = v;
                return accepted(fmt::format("[<-] [{}]. Set Mute={}, PID[{}]", name, v, pid), rules.switchHoldMs,
                                {encodeMute(addr, v, true)});
            }
            *ch.inverse = v;
            return accepted(fmt::format("[<-] [{}]. Set Inv={}", name, v), rules.switchHoldMs,
                            {encodeInverse(addr, v, true)});
        }
        case RtFid::Gain: {
            const auto* db = payload<float>(cmd);
            if (!db)
                break;
            ch.gainDb.set(*db);
            return accepted(fmt::format("[<-] [{}]. Set Gain={}", name, *db), rules.levelHoldMs,
                            {encodeGainDb(addr, *db, true)});
        }
        case RtFid::Delay: {
            const auto* d = payload<uint32_t>(cmd);
            if (!d)
                break;
            // An empty delay field means the side has no delay block; the check precedes set,
            // which needs a field to write to.
            if (!ch.delay)
                return CommandPlan::refused(refusal(name, cmd, rules.noDelay));
            ch.delay.set(static_cast<int32_t>(*d));
            return accepted(fmt::format("[<-] [{}]. Set Delay={}", name, *d), rules.filterHoldMs,
                            {encodeDelay(ch.delayBlock, addr, *d, true)});
        }
        case RtFid::Peq: {
            const auto* p = payload<rtmsg::PeqParam>(cmd);
            if (!p)
                break;
            // Band numbers count from 0 here and from 1 in the log line: with 10 bands, eqid 9 is
            // accepted and logged as PEQ[10], while eqid 10 is refused. The check also keeps the
            // write to ch.peq inside the array.
            if (p->eqid >= ch.bands)
                return CommandPlan::refused(
                    refusal(name, cmd, fmt::format("no band {} (the side has {})", p->eqid, ch.bands)));
            // Packed before anything is stored, so a filter type without a device code leaves the
            // old band in place.
            const auto band = packPeqBand(*p);
            if (!band)
                return CommandPlan::refused(refusal(name, cmd, noDeviceCode("PEQ", p->type)));
            ch.peq[p->eqid] = *band;
            return accepted(fmt::format("[<-] [{}]. Set PEQ[{}], F={}, G={}, Q={}", name, p->eqid + 1,
                                        byValue(band->freq), byValue(band->gain), byValue(band->q)),
                            rules.filterHoldMs, {encodeBorderEq(ch.peqBlock, addr, *band, true)});
        }
        case RtFid::Hpf: return setFilter(ch, rules, cmd, name, true);
        case RtFid::Lpf: return setFilter(ch, rules, cmd, name, false);
        case RtFid::Comp:
        case RtFid::Limit: {
            const auto* p = payload<rtmsg::DrcParam>(cmd);
            if (!p)
                break;
            // The comp pointer answers for both dynamics blocks: limit is written below without a
            // test of its own, so a channel that sets comp must set limit too.
            if (!ch.comp)
                return CommandPlan::refused(refusal(name, cmd, rules.noDynamics));
            // Compressor and limiter share one payload type and one conversion; only the target
            // field, block and log line differ.
            const DrcValues v = toSceneDynamics(*p);
            if (cmd.code == RtFid::Comp) {
                *ch.comp = v;
                return accepted(
                    fmt::format("[<-] [{}]. Set Comp, th={}, ra={}", name, byValue(v.trigDb), byValue(v.ratio)),
                    rules.levelHoldMs, {encodeComp(ch.compBlock, addr, v, true)});
            }
            *ch.limit = v;
            // The log counts channels from 1: index 0 on an output reads Limit[OUT1].
            return accepted(fmt::format("[<-] [{}]. Set Limit[{}{}], th={}", name, cmd.output ? "OUT" : "IN",
                                        cmd.index + 1, byValue(v.trigDb)),
                            rules.levelHoldMs, {encodeLimit(ch.limitBlock, addr, v, true)});
        }
        default: return std::nullopt;
    }
    // Reached only by a break above, when the code is known but its payload is of another type.
    return CommandPlan::refused(refusal(name, cmd, "payload of another command"));
}

// Builds a view, not a copy: the pointers lead to the fields behind out, so commands applied to
// the channel change that output, and those fields must outlive the view.
Channel outputChannel(const OutputChannel& out, int bands)
{
    Channel ch;
    ch.mute = &out.mute;
    ch.inverse = &out.inverse;
    ch.gainDb = out.gainDb;
    ch.delay = out.delay;
    ch.comp = &out.comp;
    ch.limit = &out.limit;
    ch.filter = &out.filter;
    ch.hpfBypass = &out.hpfBypass;
    ch.lpfBypass = &out.lpfBypass;
    ch.peq = out.peq;
    // The peq pointer carries no length, so this count is the only bound for the band check in
    // applyChannelCommand; it must not exceed the real array.
    ch.bands = bands;
    ch.delayBlock = outputBlock::kDelay;
    ch.compBlock = outputBlock::kComp;
    ch.limitBlock = outputBlock::kLimit;
    ch.hpfBlock = outputBlock::kHpf;
    ch.lpfBlock = outputBlock::kLpf;
    ch.peqBlock = outputBlock::kPeq;
    return ch;
}

// The block byte of a bypass command is read as a command code. Hpf and Lpf give the null target,
// since setFilter sets their bypass together with the filter.
BypassTarget outputBypass(const OutputChannel& out, uint8_t code)
{
    switch (static_cast<RtFid>(code)) {
        case RtFid::Peq: return {&out.peqBypass, outputBlock::kPeq, "outPEQBypass"};
        case RtFid::Delay: return {&out.delayBypass, outputBlock::kDelay, "outDelayBypass"};
        case RtFid::Comp: return {&out.compBypass, outputBlock::kComp, "outCompBypass"};
        case RtFid::Limit: return {&out.limitBypass, outputBlock::kLimit, "outLimitBypass"};
        default: return {};
    }
}

// The lookup supplies the side's targets, which lets one routine serve different sides. Nothing is
// stored until both the payload and the target are known to exist.
CommandPlan applyBypass(const SetterCommand& cmd, const std::string& name,
                        const std::function<BypassTarget(uint8_t block)>& lookup, bool withIndex)
{
    const auto* b = payload<rtmsg::BypassState>(cmd);
    if (!b)
        return CommandPlan::refused(refusal(name, cmd, "no bypass payload"));
    const BypassTarget t = lookup(b->block);
    // A null flag is the lookup's answer for a block without bypass; proc and label are null then
    // too and must not be used.
    if (!t.flag)
        return CommandPlan::refused(refusal(name, cmd, fmt::format("no bypass of block {} on this side", b->block)));
    const uint8_t flag = b->on ? 1 : 0;
    *t.flag = flag;
    // For index 2 switched on, the line ends in [2][1] with the index and in [1] without it.
    std::string log = withIndex ? fmt::format("[<-] [{}]. Set {}[{}][{}]", name, t.label, cmd.index, flag)
                                : fmt::format("[<-] [{}]. Set {}[{}]", name, t.label, flag);
    // Hold-off 0: a bypass does not delay polling through its plan.
    return accepted(std::move(log), 0, {encodeProcBypass(t.proc, addressOf(cmd), flag, true)});
}

void appendBands(std::vector<std::string>& r, const char* block, const ProcAddr& addr, const PeqBand* bands, int n)
{
    for (int i = 0; i < n; ++i) {
        // A copy, so the caller's bands stay unchanged: a band in slot 3 that carries number 7
        // goes out as 3.
        PeqBand b = bands[i];
        b.band = static_cast<uint8_t>(i);
        r.push_back(encodeBorderEq(block, addr, b, true));
    }
}

// Adds 14 requests plus one for each band, so 24 for 10 bands. Every block's values precede its
// bypass flag, as in setFilter.
void appendOutput(std::vector<std::string>& r, const ProcAddr& a, const ConstOutputChannel& out, int bands)
{
    r.push_back(encodeMute(a, out.mute, true));
    r.push_back(encodeInverse(a, out.inverse, true));
    r.push_back(encodeGainDb(a, out.gainDb.get(), true));
    // The encoder takes an unsigned delay; this reverses the cast made when the Delay command
    // stores it.
    r.push_back(encodeDelay(outputBlock::kDelay, a, static_cast<uint32_t>(out.delay.get()), true));
    r.push_back(encodeComp(outputBlock::kComp, a, out.comp, true));
    r.push_back(encodeLimit(outputBlock::kLimit, a, out.limit, true));
    r.push_back(encodeHpf(outputBlock::kHpf, a, out.filter.hpfFreq, out.filter.hpfCode, true));
    r.push_back(encodeLpf(outputBlock::kLpf, a, out.filter.lpfFreq, out.filter.lpfCode, true));
    appendBands(r, outputBlock::kPeq, a, out.peq, bands);
    r.push_back(encodeProcBypass(outputBlock::kPeq, a, out.peqBypass, true));
    r.push_back(encodeProcBypass(outputBlock::kDelay, a, out.delayBypass, true));
    r.push_back(encodeProcBypass(outputBlock::kComp, a, out.compBypass, true));
    r.push_back(encodeProcBypass(outputBlock::kLimit, a, out.limitBypass, true));
    // The two filters use their own bypass request, not the one of the other blocks.
    r.push_back(encodeFilterBypass(outputBlock::kHpf, a, out.hpfBypass, true));
    r.push_back(encodeFilterBypass(outputBlock::kLpf, a, out.lpfBypass, true));
}

} // namespace sevra::setters
