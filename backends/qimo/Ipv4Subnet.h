// IPv4 address arithmetic for telling whether a unit sits on the chosen network card's subnet.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qimo {

// Strict dotted quad ("192.168.1.20"): four decimal parts 0..255, nothing else. Host byte order.
std::optional<uint32_t> parseIpv4(std::string_view text);

// The mask the check uses for a card: the card's own mask, or /24 when it is unknown. A card on
// the link-local network (169.254/16) shares that whole network with its units.
uint32_t effectiveMask(uint32_t localIp, std::optional<uint32_t> cardMask);

// True when unitIp is a unicast host address of the subnet (localIp, mask): same network number,
// not the network's own or broadcast address (for masks up to /30), not multicast, reserved or 0.
bool isUnicastHostInSubnet(uint32_t unitIp, uint32_t localIp, uint32_t mask);

} // namespace qimo
