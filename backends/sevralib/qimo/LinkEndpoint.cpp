// Where a backend finds the GUI's link server: 127.0.0.1:6666 unless a test moves the port.
#include "backends/sevralib/qimo/LinkEndpoint.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

namespace qimo {

// Turns the environment's port text into the endpoint a backend connects to: fromEnvironment
// starts from a default endpoint and replaces its port only when parsePort accepts the whole text.
std::optional<uint16_t> LinkEndpoint::parsePort(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first non-digit, so ptr != end refuses "6666x"; 70000 parses but is
    // out of range and would become 4464 in the cast.
    if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

LinkEndpoint LinkEndpoint::fromEnvironment()
{
    LinkEndpoint endpoint;
    const char* value = std::getenv(kPortVariable);
    if (value == nullptr || *value == '\0')
        return endpoint;
    if (const auto port = parsePort(value))
        endpoint.port = *port;
    else
        std::fprintf(stderr, "%s=\"%s\" is not a port number; using %u\n", kPortVariable, value,
                     static_cast<unsigned>(kDefaultPort));
    return endpoint;
}

} // namespace qimo
