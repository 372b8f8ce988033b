// Small socket helpers of the endpoints.
#include "backends/baselib/SocketText.h"

#include <arpa/inet.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace qimo::coms {

namespace {

std::string text_of(int error)
{
    char buf[1024];
    // GNU strerror_r returns the text, which may or may not be in buf.
    const char* text = ::strerror_r(error, buf, sizeof buf);
    return std::string(text).substr(0, 1024);
}

} // namespace

std::string system_message(int error)
{
    // Every drained read ends on "would block": its text is looked up once.
    if (error == EAGAIN) {
        static const std::string again = text_of(EAGAIN);
        return again;
    }
    return text_of(error);
}

bool is_ipv4(const std::string& text)
{
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}

std::optional<uint16_t> destination_port(const std::string& destination)
{
    const auto colon = destination.rfind(':');
    const std::string part = colon == std::string::npos ? destination : destination.substr(colon + 1);
    unsigned value = 0;
    const char* end = part.data() + part.size();
    const auto [ptr, ec] = std::from_chars(part.data(), end, value);
    if (part.empty() || ec != std::errc() || ptr != end || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

} // namespace qimo::coms
