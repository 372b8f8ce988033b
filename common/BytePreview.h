// The first bytes of received data, printable for a log line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Up to `max` bytes of `bytes`: printable ASCII as it is, anything else (and the backslash) as
// "\xNN", then "..." when there was more.
std::string bytePreview(std::string_view bytes, std::size_t max);
