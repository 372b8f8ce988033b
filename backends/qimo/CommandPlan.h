// What a session does with one GUI command, as its pure command step decides it: refuse it, or
// the log line, the requests to the device and how they are spaced.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qimo {

// Records in, requests out: the session locks, logs and sends what the plan says.
struct CommandPlan {
    bool accepted = false;
    std::string reason;                // refused: the WARN line, with the device name
    std::string logText;               // accepted: the Detail line (empty: none)
    int holdOffMs = 0;                 // level polls held off this long (0: not at all)
    int pauseMs = 0;                   // pause after each request on the device's port (0: none)
    std::vector<std::string> requests; // to the device, in this order
    std::string tcpRequest;            // one request for the unit's TCP link instead (TQ61W FIR)

    static CommandPlan refused(std::string why)
    {
        CommandPlan p;
        p.reason = std::move(why);
        return p;
    }
};

} // namespace qimo
