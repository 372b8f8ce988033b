// Device heads of the TQ508RW and TQ61W.
#include "backends/sevralib/tq/TqDevHead.h"

#include <algorithm>
#include <cstring>

namespace sevra {

void DevHeadFields::setText(char* field, size_t size, const std::string& s)
{
    std::memset(field, 0, size);
    // With size 0 the size - 1 below would wrap to a huge value and no longer limit the copy.
    if (size == 0)
        return;
    std::memcpy(field, s.data(), std::min(s.size(), size - 1));
}

std::string DevHeadFields::text(const char* field, size_t size)
{
    // A field without a zero byte is read to its full size and no further.
    const char* end = static_cast<const char*>(std::memchr(field, 0, size));
    return std::string(field, end ? end : field + size);
}

} // namespace sevra
