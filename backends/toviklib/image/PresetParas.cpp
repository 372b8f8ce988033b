// Parameter image of one preset of one LN device: every setting of every channel, 28 206 bytes.
#include "backends/toviklib/image/PresetParas.h"

#include "backends/toviklib/ln/LnReplies.h"

#include <fmt/format.h>

#include <cstring>

namespace tovik::ln {

namespace {

// Gives a new image its neutral settings and then fills it from a device's reply frames. The
// constructor zeroes the whole record and lays the defaults over it. storeReply picks a parser by
// the command byte, checks the parsed channel and band against the array sizes, and only then
// writes the field and the log text. A refused frame therefore leaves both image and log as they
// were.
void setDefaults(PeqBand& b)
{
    b.type = 1;
    b.freq = 0.0f;
    b.gain = 0.0f;
    b.q = 0.7f;
}

Dynamics defaultDynamics()
{
    Dynamics d;
    d.attack = 10.0f;
    d.release = 10.0f;
    d.threshold = -48.0f;
    d.ratio = 1.0f;
    return d;
}

bool inputOk(int ch)
{
    // Channels count from 0 and index plain arrays, so this check is what keeps a write inside the
    // image: 7 is the last input, 8 is refused.
    return ch >= 0 && ch < PresetParas::kInputs;
}
bool outputOk(int ch)
{
    return ch >= 0 && ch < PresetParas::kOutputs;
}

std::string side(const ChannelRef& ref)
{
    // Logs count channels from 1: output channel 0 reads OUT1.
    return fmt::format("{}{}", ref.output ? "OUT" : "IN", ref.channel + 1);
}

} // namespace

PresetParas::PresetParas()
{
    // Clears the head and the reserved bytes too, since the record is stored byte for byte. It
    // must come before the defaults, which it would otherwise wipe. The cast marks the raw
    // overwrite of a type with a constructor as intended.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    for (auto& c : in) {
        for (auto& b : c.peq)
            setDefaults(b);
        c.comp = defaultDynamics();
    }
    for (auto& c : out) {
        for (auto& b : c.peq)
            setDefaults(b);
        c.limit = defaultDynamics();
        c.solo = 0;
    }
}

bool storeReply(PresetParas& image, const std::string& frame, std::string& log)
{
    // The command is byte 6, so a frame needs at least 7 bytes before it can be read.
    if (frame.size() < 7)
        return false;
    switch (static_cast<uint8_t>(frame[6])) {
        case 1:
        case 2: {
            // The paired command codes share one branch; which side is written comes from the
            // parsed reference, not from the case label. The parser's result is tested first
            // because the range check reads through it.
            auto r = parseGain(frame);
            if (!r || !(r->ref.output ? outputOk(r->ref.channel) : inputOk(r->ref.channel)))
                return false;
            if (r->ref.output)
                image.out[r->ref.channel].gain = r->gain;
            else
                image.in[r->ref.channel].gain = r->gain;
            // Formats the parsed value rather than the image's field: fmt takes its arguments by
            // reference, which a packed member does not allow.
            log = fmt::format("{} Gain={}", side(r->ref), r->gain);
            return true;
        }
        case 3:
        case 4: {
            auto r = parsePeq(frame);
            if (!r)
                return false;
            const int ch = r->ref.channel;
            // The conditional covers both tests, as || binds tighter than ?:. Band 8 is the last
            // one for an output and band 6 for an input; an input frame with band 7 is refused,
            // though an output would take it.
            if (r->ref.output ? !outputOk(ch) || r->band >= 9 : !inputOk(ch) || r->band >= 7)
                return false;
            if (r->ref.output)
                image.out[ch].peq[r->band] = r->value;
            else
                image.in[ch].peq[r->band] = r->value;
            log = fmt::format("{} PEQ[{}]", side(r->ref), r->band);
            return true;
        }
        case 5:
        case 6: {
            auto r = parseDelay(frame);
            if (!r || !(r->ref.output ? outputOk(r->ref.channel) : inputOk(r->ref.channel)))
                return false;
            if (r->ref.output)
                image.out[r->ref.channel].delay = r->delay;
            else
                image.in[r->ref.channel].delay = r->delay;
            log = fmt::format("{} Delay={}", side(r->ref), r->delay);
            return true;
        }
        case 7:
        case 8: {
            auto r = parseMute(frame);
            if (!r || !(r->ref.output ? outputOk(r->ref.channel) : inputOk(r->ref.channel)))
                return false;
            if (r->ref.output)
                image.out[r->ref.channel].mute = r->on ? 1 : 0;
            else
                image.in[r->ref.channel].mute = r->on ? 1 : 0;
            log = fmt::format("{} Mute={}", side(r->ref), r->on ? 1 : 0);
            return true;
        }
        case 9: {
            // Only outputs have a route row, so the output range is the one to check; the same
            // goes for the filter pair and the limiter below.
            auto r = parseRoute(frame);
            if (!r || !outputOk(r->ref.channel))
                return false;
            for (int i = 0; i < 8; ++i)
                image.out[r->ref.channel].route[i] = r->values[static_cast<std::size_t>(i)];
            log = fmt::format("{} Route", side(r->ref));
            return true;
        }
        case 10: {
            auto r = parseHLpf(frame);
            if (!r || !outputOk(r->ref.channel))
                return false;
            image.out[r->ref.channel].hlpf = r->value;
            log = fmt::format("{} HLPF", side(r->ref));
            return true;
        }
        case 18: {
            auto r = parseComp(frame);
            // The compressor exists on inputs alone, so channel 8 is refused here although it is a
            // valid output.
            if (!r || !inputOk(r->ref.channel))
                return false;
            image.in[r->ref.channel].comp = r->value;
            log = fmt::format("{} Comp", side(r->ref));
            return true;
        }
        case 19: {
            auto r = parseLimit(frame);
            if (!r || !outputOk(r->ref.channel))
                return false;
            image.out[r->ref.channel].limit = r->value;
            log = fmt::format("{} Limit", side(r->ref));
            return true;
        }
        case 20:
        case 21: {
            auto r = parseLink(frame);
            if (!r || !(r->ref.output ? outputOk(r->ref.channel) : inputOk(r->ref.channel)))
                return false;
            if (r->ref.output)
                image.out[r->ref.channel].link = r->link;
            else
                image.in[r->ref.channel].link = r->link;
            log = fmt::format("{} Linker={}", side(r->ref), r->link);
            return true;
        }
        case 22:
        case 23: {
            auto r = parseInv(frame);
            if (!r || !(r->ref.output ? outputOk(r->ref.channel) : inputOk(r->ref.channel)))
                return false;
            if (r->ref.output)
                image.out[r->ref.channel].inv = r->on ? 1 : 0;
            else
                image.in[r->ref.channel].inv = r->on ? 1 : 0;
            log = fmt::format("{} Inv={}", side(r->ref), r->on ? 1 : 0);
            return true;
        }
        // Commands without a field end here, a level frame (17) for one; ProbeProgress::take
        // reports them as NotStored.
        default: return false;
    }
}

} // namespace tovik::ln
