// Which network card carries an IPv4 address, with its subnet mask (the system's interface list).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// One IPv4 address of a card; addresses in host byte order (first octet in the top byte).
struct AdapterAddress {
    std::string name;   // interface name, e.g. "eth0"
    unsigned index = 0; // interface index, as IP_PKTINFO reports it
    std::uint32_t address = 0;
    std::optional<std::uint32_t> mask; // nothing when the system reports none
};

// The first interface address, in the system's order, equal to address; nothing when no card
// carries it or the list cannot be read.
std::optional<AdapterAddress> findAdapterAddress(std::uint32_t address);

} // namespace platform
