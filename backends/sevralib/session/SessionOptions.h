// Where a sevra session finds the GUI and its units (link endpoint, discovery targets, bind
// address) and how fast it polls them.
#pragma once

#include "backends/qimo/LinkEndpoint.h"
#include "backends/qimo/Pacer.h"
#include "backends/qimo/UnitTargets.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sevra {

using qimo::DiscoveryTarget;

struct SessionOptions {
    // Process-level tests aim discovery at their fake units with these variables, so no test
    // ever sends the multicast request off the machine.
    static constexpr const char* kDiscoveryVariable = "VELMORA_TQ_DISCOVERY";
    static constexpr const char* kBindVariable = "VELMORA_TQ_BIND_IP";
    // "period[,replyWait]" in milliseconds: tests that wait for many missed polls shorten them.
    static constexpr const char* kPollVariable = "VELMORA_TQ_POLL_MS";
    static constexpr const char* kDefaultGroup = "239.255.255.255";
    static constexpr uint16_t kDefaultDiscoveryPort = 9996;

    qimo::LinkEndpoint link;
    // The discovery request goes to each of these, in order.
    std::vector<DiscoveryTarget> discovery{{kDefaultGroup, kDefaultDiscoveryPort}};
    // Local address of the sessions' device ports; empty: the address the GUI chose.
    std::string bindIp;
    std::string logFolder = "./logs";

    // The level-polling protocol's time-outs.
    struct Timing {
        int pollPeriodMs = 300;     // from one polling tick to the next
        int levelReplyWaitMs = 100; // a level reply later than this counts as a miss
        int collectMs = 1000;       // the discovery window
    };
    Timing timing;
    // The pauses after device requests and the hold-off's clock; null: the steady clock and
    // real sleeps. Tests hand in a recording one.
    std::shared_ptr<qimo::Pacer> pacer;
    // Settings of the environment that were ignored, one line each, for the session logs.
    std::vector<std::string> warnings;

    // The defaults, with the link port, the discovery targets and the bind address taken from
    // the environment when set. An invalid setting is reported on the error output and in
    // `warnings`; an invalid discovery list leaves no target at all (a test that meant loopback
    // never falls back to the multicast).
    static SessionOptions fromEnvironment();

    // "ip[:port],ip[:port],..." of IPv4 addresses (port 1..65535, default 9996); nullopt when
    // any entry is malformed or the list is empty.
    static std::optional<std::vector<DiscoveryTarget>> parseTargets(std::string_view text);
    // A dotted IPv4 address; nullopt otherwise.
    static std::optional<std::string> parseBindIp(std::string_view text);
    // "period" or "period,replyWait" in milliseconds, each 1..60000, the wait below the period;
    // nullopt otherwise. A missing wait keeps the default's share of the period.
    static std::optional<Timing> parseTiming(std::string_view text);
};

} // namespace sevra
