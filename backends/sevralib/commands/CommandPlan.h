// What a handler does with one GUI command: refuse it, or the log line, the hold-off and the requests.
#pragma once

#include "backends/sevralib/commands/SetterCommand.h"
#include "backends/sevralib/tq/TqProtocol.h"

#include <string>
#include <utility>
#include <vector>

namespace sevra {

struct CommandPlan {
    bool accepted = false;
    std::string reason;                // refused: the WARN line, with the device name
    std::string logText;               // accepted: the Detail line
    int holdOffMs = 0;                 // level polls held off this long (0: not at all)
    std::vector<std::string> requests; // datagrams to the unit's settings port, in this order
    std::string tcpRequest;            // TQ61W FIR: written on the unit's TCP link after its length

    static CommandPlan refused(std::string why)
    {
        CommandPlan p;
        p.reason = std::move(why);
        return p;
    }
};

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
