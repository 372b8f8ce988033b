// The one mapping from a parameter command's code to its payload reader, shared by the GUI's
// server (which refuses a malformed report before caching it) and the backends' setters.
#pragma once

#include "common/RtFid.h"
#include "common/rtmsg_params.h"
#include "common/rtmsg_read.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <variant>
#include <vector>

namespace rtmsg {

// The payload of one parameter command; monostate for a code that carries none of these.
// int: GroupLink; std::vector<float>: a Route row.
using ParamValue = std::variant<std::monostate, bool, float, uint32_t, PeqParam, HlpfParam, DrcParam, FeedbackParam,
                                NoiseGateParam, SigGenParam, FirParam, BypassState, int, std::vector<float>>;

// Reads the payload of a parameter command (Mute, Inv, Solo, Led, Gain, GroupLink, Delay, Peq, Hpf,
// Lpf, Fir, Route, Comp, Limit, Expand, Feedback, NoiseGate, SigGen, Bypass). Throws as the readers
// do when the payload is malformed; monostate for every other code.
ParamValue readParamPayload(RtFid code, const nlohmann::json& msg);

} // namespace rtmsg
