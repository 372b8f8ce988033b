// Which network card carries an IPv4 address, with its subnet mask (the system's interface list).
#include "platform/AdapterMask.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {

std::optional<AdapterAddress> findAdapterAddress(std::uint32_t address)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::nullopt;
    std::optional<AdapterAddress> found;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // getifaddrs may give an entry without an address, so the pointer is tested before the
        // family.
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if (ntohl(in->sin_addr.s_addr) != address)
            continue;
        AdapterAddress r;
        r.name = a->ifa_name != nullptr ? a->ifa_name : "";
        r.index = if_nametoindex(r.name.c_str());
        r.address = address;
        if (a->ifa_netmask != nullptr && a->ifa_netmask->sa_family == AF_INET)
            r.mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
        found = r;
        break;
    }
    // Both the match and the no-match path arrive here, so the list is freed once.
    freeifaddrs(list);
    return found;
}

} // namespace platform
