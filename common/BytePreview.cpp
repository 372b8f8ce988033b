// The first bytes of received data, printable for a log line.
#include "common/BytePreview.h"

#include <fmt/format.h>

std::string bytePreview(std::string_view bytes, std::size_t max)
{
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && i < max; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out.push_back(static_cast<char>(c));
        else
            out += fmt::format("\\x{:02x}", c);
    }
    if (bytes.size() > max)
        out += "...";
    return out;
}
