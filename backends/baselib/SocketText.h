// Small socket helpers of the endpoints: system message of an error, dotted IPv4 and port texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace qimo::coms {

// The system's text for an error number, at most 1024 bytes.
std::string system_message(int error);
// True for a dotted IPv4 address text ("127.0.0.1").
bool is_ipv4(const std::string& text);
// The last ":"-separated part of a destination as a port; nullopt when it is not a decimal 0..65535.
std::optional<uint16_t> destination_port(const std::string& destination);

} // namespace qimo::coms
