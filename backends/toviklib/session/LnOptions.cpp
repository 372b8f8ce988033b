// Where tovik finds the GUI, where its network search goes and which serial ports it walks.
#include "backends/toviklib/session/LnOptions.h"

#include <cstdio>
#include <cstdlib>

namespace tovik {

LnOptions LnOptions::fromEnvironment()
{
    LnOptions o;
    o.link = qimo::LinkEndpoint::fromEnvironment();
    if (const char* d = std::getenv(kDiscoveryVariable)) {
        auto targets = qimo::parseTargets(d, kDevicePort);
        if (!targets)
            std::fprintf(stderr, "%s=\"%s\" is no list of ip[:port]: no network search\n", kDiscoveryVariable, d);
        // A list that fails to parse still fills the optional, because an unset one would mean a
        // broadcast search.
        o.discovery = targets.value_or(std::vector<qimo::DiscoveryTarget>{});
    }
    if (const char* b = std::getenv(kBindVariable)) {
        if (auto ip = qimo::parseBindIp(b))
            o.bindIp = *ip;
        else
            std::fprintf(stderr, "%s=\"%s\" is no IPv4 address: ignored\n", kBindVariable, b);
    }
    // An empty value still counts as set: serialPorts then holds an empty list rather than
    // nullopt.
    if (const char* s = std::getenv(kSerialVariable))
        o.serialPorts = parsePortList(s);
    return o;
}

std::vector<std::string> LnOptions::parsePortList(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    // For "a,,b" the commas at 1 and 2 yield "a", an empty item that is skipped, then "b". After a
    // trailing comma, start equals text.size(), where substr() returns an empty string instead of
    // throwing.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

} // namespace tovik
