// The 171-byte LN device head as the device sends it in reply to the head request.
#include "backends/toviklib/ln/DeviceInfo.h"

#include <algorithm>
#include <cstring>

namespace tovik::ln {

std::string DeviceInfo::name() const
{
    const auto* begin = reinterpret_cast<const char*>(bytes.data());
    return std::string(begin, strnlen(begin, kNameSize));
}

void DeviceInfo::setName(const std::string& name)
{
    std::fill(bytes.begin(), bytes.begin() + kNameSize, 0);
    std::memcpy(bytes.data(), name.data(), std::min(name.size(), kNameSize));
}

int32_t DeviceInfo::number() const
{
    const uint32_t v = uint32_t(bytes[kNumberOffset]) | uint32_t(bytes[kNumberOffset + 1]) << 8 |
                       uint32_t(bytes[kNumberOffset + 2]) << 16 | uint32_t(bytes[kNumberOffset + 3]) << 24;
    return static_cast<int32_t>(v);
}

} // namespace tovik::ln
