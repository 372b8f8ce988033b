// IPv4 address arithmetic for telling whether a unit sits on the chosen network card's subnet.
#include "backends/qimo/Ipv4Subnet.h"

#include <charconv>

namespace qimo {

// Turns dotted text into a number, picks the mask to compare with, and decides by bit arithmetic
// whether a unit's address is a usable host beside the local one. The functions keep no state.
std::optional<uint32_t> parseIpv4(std::string_view text)
{
    uint32_t value = 0;
    std::size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        std::size_t end = pos;
        // Stops after a fourth digit, so "1234" has length 4 and is refused below; from_chars
        // never sees more than three digits.
        while (end < text.size() && end - pos < 4 && text[end] >= '0' && text[end] <= '9')
            ++end;
        if (end == pos || end - pos > 3)
            return std::nullopt;
        unsigned octet = 0;
        std::from_chars(text.data() + pos, text.data() + end, octet);
        if (octet > 255)
            return std::nullopt;
        value = (value << 8) | octet;
        pos = end;
    }
    if (pos != text.size())
        return std::nullopt;
    return value;
}

uint32_t effectiveMask(uint32_t localIp, std::optional<uint32_t> cardMask)
{
    uint32_t mask = cardMask.value_or(0xFFFFFF00u);
    const bool linkLocal = (localIp & 0xFFFF0000u) == 0xA9FE0000u; // 169.254/16
    // The AND can only widen the network: a /24 becomes /16, while a /8 stays /8.
    if (linkLocal)
        mask &= 0xFFFF0000u;
    return mask;
}

bool isUnicastHostInSubnet(uint32_t unitIp, uint32_t localIp, uint32_t mask)
{
    if ((unitIp & mask) != (localIp & mask))
        return false;
    if (unitIp == 0 || unitIp == 0xFFFFFFFFu)
        return false;
    if ((unitIp >> 28) >= 0xE) // multicast 224/4 and reserved 240/4
        return false;
    const uint32_t host = unitIp & ~mask;
    // For a /24, ~mask is 255: hosts 0 and 255 fail, 1 to 254 pass.
    if (~mask > 1u && (host == 0 || host == ~mask)) // /31 and /32 have no network or broadcast address
        return false;
    return true;
}

} // namespace qimo
