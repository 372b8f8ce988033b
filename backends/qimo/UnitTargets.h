// Where a backend sends its discovery request and which local address its device ports bind to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qimo {

// One address the discovery request goes to.
struct DiscoveryTarget {
    std::string ip;
    uint16_t port = 0;

    bool operator==(const DiscoveryTarget& o) const { return ip == o.ip && port == o.port; }
};

// "ip[:port],ip[:port],..." of IPv4 addresses (port 1..65535, defaultPort when left out);
// nullopt when any entry is malformed or the list is empty.
std::optional<std::vector<DiscoveryTarget>> parseTargets(std::string_view text, uint16_t defaultPort);
// A dotted IPv4 address, blanks around it dropped; nullopt otherwise.
std::optional<std::string> parseBindIp(std::string_view text);

} // namespace qimo
