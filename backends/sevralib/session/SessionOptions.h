// Where a sevra session finds the GUI and its units: link endpoint, discovery targets, bind address.
#pragma once

#include "backends/sevralib/qimo/LinkEndpoint.h"
#include "backends/sevralib/qimo/UnitTargets.h"

#include <cstdint>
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
    static constexpr const char* kDefaultGroup = "239.255.255.255";
    static constexpr uint16_t kDefaultDiscoveryPort = 9996;

    qimo::LinkEndpoint link;
    // The discovery request goes to each of these, in order.
    std::vector<DiscoveryTarget> discovery{{kDefaultGroup, kDefaultDiscoveryPort}};
    // Local address of the sessions' device ports; empty: the address the GUI chose.
    std::string bindIp;
    std::string logFolder = "./logs";

    // The defaults, with the link port, the discovery targets and the bind address taken from
    // the environment when set. An invalid discovery list is reported on the error output and
    // leaves no target at all (a test that meant loopback never falls back to the multicast).
    static SessionOptions fromEnvironment();

    // "ip[:port],ip[:port],..." of IPv4 addresses (port 1..65535, default 9996); nullopt when
    // any entry is malformed or the list is empty.
    static std::optional<std::vector<DiscoveryTarget>> parseTargets(std::string_view text);
    // A dotted IPv4 address; nullopt otherwise.
    static std::optional<std::string> parseBindIp(std::string_view text);
};

} // namespace sevra
