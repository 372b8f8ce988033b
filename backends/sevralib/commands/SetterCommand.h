// One parameter command of the GUI as the handlers use it: the addressed channel and its value.
#pragma once

#include "common/ParamPayload.h"
#include "common/RtFid.h"
#include "common/rtmsg_params.h"
#include "common/rtmsg_read.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace sevra {

using SetterValue = rtmsg::ParamValue;

struct SetterCommand {
    RtFid code = RtFid::Mute;
    std::string path;    // the device path of the header
    bool output = false; // "dir" other than 0
    int32_t index = 0;   // output number; 0 on the input side
    SetterValue value;   // the payload, by the reader of the code
};

// Reads the header and the payload of a parameter command of that code (Mute, Inv, Gain, Delay, Peq,
// Hpf, Lpf, Fir, Comp, Limit, Expand, Feedback, NoiseGate, SigGen, Bypass). nullopt, with the reason
// in *error, when the header or the payload does not read or the code is no parameter command.
std::optional<SetterCommand> readSetter(RtFid code, const nlohmann::json& msg, std::string* error = nullptr);

} // namespace sevra
