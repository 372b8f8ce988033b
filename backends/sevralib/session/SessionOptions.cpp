// Where a sevra session finds the GUI and its units: link endpoint, discovery targets, bind address.
#include "backends/sevralib/session/SessionOptions.h"

#include "backends/sevralib/session/Ipv4Subnet.h"

#include <cstdio>
#include <cstdlib>

namespace sevra {

namespace {

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

void complain(const char* variable, const char* value, const char* what)
{
    std::fprintf(stderr, "%s=\"%s\" ignored: %s\n", variable, value, what);
}

} // namespace

std::optional<std::string> SessionOptions::parseBindIp(std::string_view text)
{
    text = trimmed(text);
    if (!parseIpv4(text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::vector<DiscoveryTarget>> SessionOptions::parseTargets(std::string_view text)
{
    std::vector<DiscoveryTarget> out;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view entry = trimmed(text.substr(0, comma));
        const std::size_t colon = entry.find(':');
        DiscoveryTarget target;
        const std::string_view ip = entry.substr(0, colon);
        if (!parseIpv4(ip))
            return std::nullopt;
        target.ip = std::string(ip);
        target.port = kDefaultDiscoveryPort;
        if (colon != std::string_view::npos) {
            const auto port = qimo::LinkEndpoint::parsePort(entry.substr(colon + 1));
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

SessionOptions SessionOptions::fromEnvironment()
{
    SessionOptions o;
    o.link = qimo::LinkEndpoint::fromEnvironment();
    if (const char* v = std::getenv(kDiscoveryVariable)) {
        if (auto targets = parseTargets(v)) {
            o.discovery = std::move(*targets);
        } else {
            complain(kDiscoveryVariable, v, "not a list of ip[:port]; discovery sends nothing");
            o.discovery.clear();
        }
    }
    if (const char* v = std::getenv(kBindVariable)) {
        if (auto ip = parseBindIp(v))
            o.bindIp = std::move(*ip);
        else
            complain(kBindVariable, v, "not an IPv4 address");
    }
    return o;
}

} // namespace sevra
