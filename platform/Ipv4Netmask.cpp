// Subnet mask of the network card that holds a given local IPv4 address (Linux: getifaddrs).
#include "platform/Ipv4Netmask.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

namespace platform {

// Walks the system's interface addresses and returns the mask stored beside the first one equal to
// the given address.
std::optional<uint32_t> ipv4NetmaskOf(const std::string& localIp)
{
    in_addr wanted{};
    if (::inet_pton(AF_INET, localIp.c_str(), &wanted) != 1)
        return std::nullopt;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<uint32_t> mask;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // Entries can lack an address or mask, and other families must not be read as sockaddr_in.
        if (!i->ifa_addr || !i->ifa_netmask || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (a->sin_addr.s_addr != wanted.s_addr)
            continue;
        mask = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_netmask)->sin_addr.s_addr);
        break;
    }
    ::freeifaddrs(list);
    return mask;
}

} // namespace platform
