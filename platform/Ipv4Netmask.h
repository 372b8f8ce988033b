// Subnet mask of the network card that holds a given local IPv4 address.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The mask (host byte order) of the interface that carries the address; nullopt when no
// interface holds it or the text is not an IPv4 address.
std::optional<uint32_t> ipv4NetmaskOf(const std::string& localIp);

} // namespace platform
