// Port of the GUI's link server that every backend connects to.
#include "common/LinkPort.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

// Reads a port number from text and picks the one a backend connects to, with kDefault standing in
// for a missing or unusable setting.
std::optional<uint16_t> LinkPort::parse(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // ptr != end refuses trailing bytes such as the x of "80x". The upper bound has to come before
    // the cast below, which would turn 65537 into 1.
    if (text.empty() || ec != std::errc() || ptr != end || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

uint16_t LinkPort::fromEnvironment()
{
    const char* value = std::getenv(kVariable);
    if (value == nullptr || *value == '\0')
        return kDefault;
    if (const auto port = parse(value))
        return *port;
    std::fprintf(stderr, "%s=\"%s\" is not a port number; using %u\n", kVariable, value,
                 static_cast<unsigned>(kDefault));
    return kDefault;
}
