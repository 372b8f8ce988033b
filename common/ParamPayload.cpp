// The one mapping from a parameter command's code to its payload reader.
#include "common/ParamPayload.h"

namespace rtmsg {

// Chooses the payload reader by command code and returns its result as a ParamValue. Codes whose
// payloads have the same form share one reader.
ParamValue readParamPayload(RtFid code, const nlohmann::json& msg)
{
    switch (code) {
        case RtFid::Mute:
        case RtFid::Inv:
        case RtFid::Solo:
        case RtFid::Led: return parseSwitch(msg);
        case RtFid::Gain: return parseGain(msg);
        case RtFid::GroupLink: return parseGroupLink(msg);
        // The cast fixes the stored type as uint32_t, whatever integer type parseDelay() returns.
        case RtFid::Delay: return static_cast<uint32_t>(parseDelay(msg));
        case RtFid::Peq: return parsePeq(msg);
        case RtFid::Hpf:
        case RtFid::Lpf: return parseHlpf(msg);
        case RtFid::Fir: return parseFir(msg);
        case RtFid::Route: return parseRoute(msg);
        case RtFid::Comp:
        case RtFid::Limit:
        case RtFid::Expand: return parseDrc(msg);
        case RtFid::Feedback: return parseFeedback(msg);
        case RtFid::NoiseGate: return parseNoiseGate(msg);
        case RtFid::SigGen: return parseSigGen(msg);
        case RtFid::Bypass: return parseBypass(msg);
        // A code without a reader yields the empty monostate and msg is not looked at, so a new
        // parameter command needs its own case here.
        default: return std::monostate{};
    }
}

} // namespace rtmsg
