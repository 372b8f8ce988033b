// The single-setting commands of an LN device as pure steps.
#include "backends/toviklib/commands/LnSetters.h"

#include "backends/toviklib/image/LnChannel.h"
#include "backends/toviklib/ln/LnCodeMaps.h"
#include "backends/toviklib/ln/LnModels.h"
#include "backends/toviklib/ln/LnRequests.h"
#include "common/rtmsg_read.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace tovik::cmd {

namespace {

// Turns one message from the GUI into a change of the device's image and the request that makes
// the same change on the device. planSetter hands a copy of the image to plan, which checks the
// device type and channel, reads the payload, writes the value into the copy and builds the
// request from it. The copy replaces the caller's image only when the plan was accepted, so a
// refusal or exception at any point changes nothing. Sending the request and keeping to the pause
// are left to the caller.
const char* nameOf(RtFid code)
{
    switch (code) {
        case RtFid::Gain: return "Gain";
        case RtFid::Peq: return "PEQ";
        case RtFid::Delay: return "Delay";
        case RtFid::Mute: return "Mute";
        case RtFid::Route: return "Route";
        case RtFid::Hpf: return "HPF";
        case RtFid::Lpf: return "LPF";
        case RtFid::Comp: return "Comp";
        case RtFid::Limit: return "Limit";
        case RtFid::GroupLink: return "GroupLink";
        case RtFid::Inv: return "Inv";
        case RtFid::Solo: return "Solo";
        default: return "?";
    }
}

// The side a command writes: its fixed side, or the header's direction.
bool outputSide(RtFid code, const RtHeader& h)
{
    // For the commands with a fixed side the header's direction is ignored: a Comp message marked
    // as output still addresses the input with that index.
    switch (code) {
        case RtFid::Comp: return false;
        case RtFid::Limit:
        case RtFid::Route:
        case RtFid::Hpf:
        case RtFid::Lpf:
        case RtFid::Solo: return true;
        default: return h.dir != 0;
    }
}

// Shared by Comp and Limit, whose messages have the same four values.
ln::Dynamics dynamicsOf(const rtmsg::DrcParam& d)
{
    ln::Dynamics r;
    r.attack = d.attack;
    r.release = d.release;
    r.threshold = d.threshold;
    r.ratio = d.ratio;
    return r;
}

// A GUI high/low-pass code with its device code; codes 1, 9 and above 20 have none.
bool hlpfDeviceCode(int gui, uint8_t& device)
{
    // This must come before the conversion. On false `device` is not written, so callers may not
    // use it then.
    if (gui < 0 || gui > 20 || gui == 1 || gui == 9)
        return false;
    device = ln::hlpfToDevice(gui);
    return true;
}

SetterPlan accept(std::string log, std::string payload, int pause = kSettingPauseMs)
{
    SetterPlan p;
    p.accepted = true;
    p.logText = std::move(log);
    p.requests.push_back(std::move(payload));
    p.pauseMs = pause;
    return p;
}

// Writes into `image` as it goes and lets exceptions of the payload readers pass through, so it
// must be given a scratch copy, as planSetter does.
SetterPlan plan(RtFid code, const RtHeader& h, const nlohmann::json& msg, uint8_t type, const std::string& name,
                ln::PresetParas& image)
{
    const char* what = nameOf(code);
    auto refuse = [&](const std::string& why) {
        return SetterPlan::refused(fmt::format("[<-] [{}]. Set {} refused: {}", name, what, why));
    };
    const ChannelCounts counts = countsOfType(type);
    // A type without inputs counts as a device without channels. It is refused here so that the
    // log names the type and not a channel outside a count of 0.
    if (counts.inputs == 0)
        return refuse(fmt::format("device type {:#04x} has no channels", type));
    const bool output = outputSide(code, h);
    const int ch = h.index;
    const int count = output ? counts.outputs : counts.inputs;
    // The limit is that of the side written: with 4 inputs and 8 outputs, index 5 is accepted for
    // Limit but refused for Comp. Everything below uses `ch` as an index without another check.
    if (ch < 0 || ch >= count)
        return refuse(fmt::format("channel {} outside the {} {}", ch, count, output ? "outputs" : "inputs"));
    ln::ChannelRef ref;
    ref.channel = ch;
    ref.output = output;
    const std::string head = fmt::format("[<-] [{}]. Set ", name);
    // The side's fields, whichever side the command writes.
    const ln::LnChannel side = output ? ln::outputOf(image, ch) : ln::inputOf(image, ch);

    switch (code) {
        case RtFid::Gain: {
            const float g = rtmsg::parseGain(msg);
            side.gainDb.set(g);
            return accept(fmt::format("{}Gain={}", head, g), ln::reqGain(ref, g), kGainPauseMs);
        }
        case RtFid::Peq: {
            const rtmsg::PeqParam p = rtmsg::parsePeqCommand(msg);
            // The band count depends on the side, so a band that an output has may be refused on
            // an input. The test must come before side.peq is indexed.
            if (p.eqid >= side.bands)
                return refuse(fmt::format("band {} outside the {} bands", p.eqid, side.bands));
            if (p.type > 5)
                return refuse(fmt::format("PEQ type {} has no device code", p.type));
            // The image holds device codes, not GUI codes, so the type is converted before it is
            // stored. The same record then goes into the request, which keeps image and device
            // equal.
            ln::PeqBand b;
            b.type = ln::peqToDevice(p.type);
            b.freq = p.freq;
            b.gain = p.gain;
            b.q = p.Q;
            side.peq[p.eqid] = b;
            return accept(head + "PEQ", ln::reqPeq(ref, p.eqid, b));
        }
        case RtFid::Delay: {
            const unsigned d = rtmsg::parseDelay(msg);
            // The image and the request both get this signed value; only the log shows the number
            // as it was read.
            const auto stored = static_cast<int32_t>(d);
            side.delay.set(stored);
            return accept(fmt::format("{}Delay={}", head, d), ln::reqDelay(ref, stored));
        }
        // Both switches are handled alike and differ only in the field and the request. The image
        // stores 1 or 0.
        case RtFid::Mute:
        case RtFid::Inv: {
            const bool on = rtmsg::parseSwitch(msg);
            const uint8_t v = on ? 1 : 0;
            const bool mute = code == RtFid::Mute;
            *(mute ? side.mute : side.inverse) = v;
            return accept(fmt::format("{}{}={}", head, what, v), mute ? ln::reqMute(ref, on) : ln::reqInv(ref, on));
        }
        case RtFid::Route: {
            const std::vector<float> row = rtmsg::parseRoute(msg);
            // A short row changes only its first values: with 3 numbers, entries 0 to 2 are
            // replaced and 3 to 7 keep what the image held. Numbers after the eighth are ignored.
            const std::size_t n = std::min<std::size_t>(row.size(), 8);
            for (std::size_t i = 0; i < n; ++i)
                image.out[ch].route[i] = row[i];
            // The whole stored row goes out: the frame's length always claims 8 values.
            std::vector<float> sent(8);
            for (std::size_t i = 0; i < 8; ++i)
                sent[i] = image.out[ch].route[i];
            return accept(head + "Route", ln::reqRoute(ref, sent));
        }
        case RtFid::Hpf:
        case RtFid::Lpf: {
            const rtmsg::HlpfParam p = rtmsg::parseHlpf(msg);
            uint8_t device = 0;
            if (!hlpfDeviceCode(p.type, device))
                return refuse(fmt::format("filter type {} has no device code", p.type));
            // The request carries both filters, so the pair starts from the stored one. Otherwise
            // a new high-pass would also overwrite the low-pass with default values, and the other
            // way round.
            ln::HLpfPair pair = *side.filter;
            if (code == RtFid::Hpf) {
                pair.hpType = device;
                pair.hpFreq = p.cutoff;
            } else {
                pair.lpType = device;
                pair.lpFreq = p.cutoff;
            }
            *side.filter = pair;
            return accept(head + what, ln::reqHLpf(ref, pair));
        }
        case RtFid::Comp: {
            // outputSide fixes Comp to the inputs and Limit to the outputs, so each finds its own
            // field in `side` whatever direction the header gives.
            const ln::Dynamics d = dynamicsOf(rtmsg::parseDrc(msg));
            *side.comp = d;
            return accept(head + "Comp", ln::reqComp(ref, d));
        }
        case RtFid::Limit: {
            const ln::Dynamics d = dynamicsOf(rtmsg::parseDrc(msg));
            *side.limit = d;
            return accept(head + "Limit", ln::reqLimit(ref, d));
        }
        case RtFid::GroupLink: {
            // Only the low byte is kept: 258 becomes 2. This setter is accepted with an empty log
            // text.
            const auto link = static_cast<uint8_t>(rtmsg::parseGroupLink(msg) & 0xFF);
            *side.link = link;
            return accept("", ln::reqLink(ref, link));
        }
        case RtFid::Solo: {
            // Switching on output 2 of 4 leaves the solo fields at 0, 0, 1, 0. The request itself
            // names only the addressed output.
            const bool on = rtmsg::parseSwitch(msg);
            // One soloed output at most: every other output of the device is cleared.
            for (int i = 0; i < counts.outputs; ++i)
                image.out[i].solo = (i == ch && on) ? 1 : 0;
            return accept(fmt::format("{}Solo={}", head, on ? 1 : 0), ln::reqSolo(ref, on));
        }
        // Reached by codes that isSetter rejects, once their channel has passed the checks above.
        // The log then shows "?" as the setting.
        default: return refuse("no setting of this device");
    }
}

} // namespace

// This list must match the cases in plan and the names in nameOf. A code added only here would
// pass this test and then be refused by plan.
bool isSetter(RtFid code)
{
    switch (code) {
        case RtFid::Gain:
        case RtFid::Peq:
        case RtFid::Delay:
        case RtFid::Mute:
        case RtFid::Route:
        case RtFid::Hpf:
        case RtFid::Lpf:
        case RtFid::Comp:
        case RtFid::Limit:
        case RtFid::GroupLink:
        case RtFid::Inv:
        case RtFid::Solo: return true;
        default: return false;
    }
}

SetterPlan planSetter(RtFid code, const RtHeader& header, const nlohmann::json& msg, uint8_t type,
                      const std::string& name, ln::PresetParas& image)
{
    // The payload is read before anything is written: a bad one leaves the image as it was.
    ln::PresetParas work = image;
    SetterPlan p;
    // A payload reader reports bad input by throwing. The exception becomes a refusal with its
    // text as the reason, so a malformed message does not end the caller's loop.
    try {
        p = plan(code, header, msg, type, name, work);
    } catch (const std::exception& e) {
        return SetterPlan::refused(fmt::format("[<-] [{}]. Set {} refused: {}", name, nameOf(code), e.what()));
    }
    // The only place where the caller's image changes, and it takes the whole working copy at
    // once.
    if (p.accepted)
        image = work;
    return p;
}

// Only the payload is built here; storing the new name in the device's head is up to the caller.
std::string renamePayload(const std::string& name)
{
    return ln::reqRename(name);
}

} // namespace tovik::cmd
