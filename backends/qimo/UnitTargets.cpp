// Where a backend sends its discovery request and which local address its device ports bind to.
#include "backends/qimo/UnitTargets.h"

#include "backends/qimo/Ipv4Subnet.h"
#include "backends/qimo/LinkEndpoint.h"

namespace qimo {

namespace {

// The result is a view into the caller's text, so it lives no longer than that; text of blanks
// alone comes back empty.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

std::optional<std::string> parseBindIp(std::string_view text)
{
    text = trimmed(text);
    if (!parseIpv4(text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::vector<DiscoveryTarget>> parseTargets(std::string_view text, uint16_t defaultPort)
{
    std::vector<DiscoveryTarget> out;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma the position is npos, and substr then takes the whole rest as the last
        // entry.
        const std::string_view entry = trimmed(text.substr(0, comma));
        const std::size_t colon = entry.find(':');
        DiscoveryTarget target;
        const std::string_view ip = entry.substr(0, colon);
        // One bad entry rejects the whole list, and the targets already collected are dropped with
        // it.
        if (!parseIpv4(ip))
            return std::nullopt;
        target.ip = std::string(ip);
        target.port = defaultPort;
        if (colon != std::string_view::npos) {
            const auto port = LinkEndpoint::parsePort(entry.substr(colon + 1));
            if (!port)
                return std::nullopt;
            target.port = *port;
        }
        out.push_back(std::move(target));
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

} // namespace qimo
