// Where a backend finds the GUI's link server: 127.0.0.1:6666 unless a test moves the port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/LinkPort.h"

namespace qimo {

struct LinkEndpoint {
    // Process-level tests point the backends at their own server with this variable.
    static constexpr const char* kPortVariable = LinkPort::kVariable;
    static constexpr uint16_t kDefaultPort = LinkPort::kDefault;

    std::string address = "127.0.0.1";
    uint16_t port = kDefaultPort;

    // The default endpoint with the port from VELMORA_LINK_PORT when it is set and valid; an
    // invalid value is reported on the error output and ignored.
    static LinkEndpoint fromEnvironment();
    // A port number 1..65535 in decimal; nullopt otherwise.
    static std::optional<uint16_t> parsePort(std::string_view text);
};

} // namespace qimo
