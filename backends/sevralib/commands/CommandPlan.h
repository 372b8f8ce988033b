// What a handler does with one GUI command: refuse it, or the log line, the hold-off and the requests.
#pragma once

#include "backends/qimo/CommandPlan.h"
#include "backends/sevralib/commands/SetterCommand.h"
#include "backends/sevralib/tq/TqProtocol.h"

#include <string>

namespace sevra {

// The plan record both backends share; requests go to the unit's settings port.
using qimo::CommandPlan;

// The command's name in log lines ("Mute", "PEQ", ...).
const char* setterName(RtFid code);

// The address of the block or port that the command names: output n, or the input (port 4).
ProcAddr addressOf(const SetterCommand& cmd);

// "[<-] [name]. <command> refused: <why>", the WARN line of a refused command.
std::string refusal(const std::string& name, const SetterCommand& cmd, const std::string& why);

// Pauses on the TQ61W's TCP link: after the 4-byte length, then after the FIR request.
constexpr int kFirLengthPauseMs = 100;
constexpr int kFirTextPauseMs = 10;

} // namespace sevra
