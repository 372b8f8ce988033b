// Port of the GUI's link server that every backend connects to: 6666 unless a test moves it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class LinkPort
{
public:
    // Process-level tests point the backends at their own server with this variable.
    static constexpr const char* kVariable = "VELMORA_LINK_PORT";
    static constexpr uint16_t kDefault = 6666;

    // The port of VELMORA_LINK_PORT when it is set and valid, else 6666; an invalid value is
    // reported on the error output and ignored.
    static uint16_t fromEnvironment();
    // A port number 1..65535 in decimal; nullopt otherwise.
    static std::optional<uint16_t> parse(std::string_view text);

private:
    LinkPort() = delete;
};
