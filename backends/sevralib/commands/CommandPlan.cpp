// What a handler does with one GUI command: refuse it, or the log line, the hold-off and the requests.
#include "backends/sevralib/commands/CommandPlan.h"

#include <fmt/format.h>

namespace sevra {

// Codes without a name of their own give "command", so a refusal line can be built for any code.
const char* setterName(RtFid code)
{
    switch (code) {
        case RtFid::Mute: return "Mute";
        case RtFid::Inv: return "Inv";
        case RtFid::Gain: return "Gain";
        case RtFid::Delay: return "Delay";
        case RtFid::Peq: return "PEQ";
        case RtFid::Hpf: return "Hpf";
        case RtFid::Lpf: return "Lpf";
        case RtFid::Fir: return "FIR";
        case RtFid::Comp: return "Comp";
        case RtFid::Limit: return "Limit";
        case RtFid::Expand: return "Expand";
        case RtFid::Feedback: return "Feedback";
        case RtFid::NoiseGate: return "NoiseGate";
        case RtFid::SigGen: return "SigGen";
        case RtFid::Bypass: return "Bypass";
        default: return "command";
    }
}

ProcAddr addressOf(const SetterCommand& cmd)
{
    // The index counts only for outputs; an input command always gets the one input address,
    // whatever its index.
    ProcAddr a = cmd.output ? outputAddr(cmd.index) : inputAddr();
    a.devPath = cmd.path;
    return a;
}

// The index is printed as received, counted from 0: a Gain command for output index 2 on unit A
// gives "[<-] [A]. Gain OUT[2] refused: " and the reason.
std::string refusal(const std::string& name, const SetterCommand& cmd, const std::string& why)
{
    return fmt::format("[<-] [{}]. {} {}[{}] refused: {}", name, setterName(cmd.code), cmd.output ? "OUT" : "IN",
                       cmd.index, why);
}

} // namespace sevra
