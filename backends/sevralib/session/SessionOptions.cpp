// Where a sevra session finds the GUI and its units: link endpoint, discovery targets, bind address.
#include "backends/sevralib/session/SessionOptions.h"

#include <cstdio>
#include <cstdlib>

namespace sevra {

namespace {

void complain(const char* variable, const char* value, const char* what)
{
    std::fprintf(stderr, "%s=\"%s\" ignored: %s\n", variable, value, what);
}

} // namespace

std::optional<std::string> SessionOptions::parseBindIp(std::string_view text)
{
    return qimo::parseBindIp(text);
}

std::optional<std::vector<DiscoveryTarget>> SessionOptions::parseTargets(std::string_view text)
{
    return qimo::parseTargets(text, kDefaultDiscoveryPort);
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
