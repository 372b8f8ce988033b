// The announcement header in front of a session description.
#include "backends/braellib/SapHeader.h"

namespace {

constexpr unsigned kVersionShift = 5;
constexpr unsigned kVersion1 = 1;
constexpr unsigned kMessageTypeBit = 0x04; // 0 announcement, 1 deletion

} // namespace

bool SapHeader::isDeletion(std::string_view datagram)
{
    if (datagram.empty())
        return false;
    const auto first = static_cast<unsigned char>(datagram[0]);
    return (first >> kVersionShift) == kVersion1 && (first & kMessageTypeBit) != 0;
}
