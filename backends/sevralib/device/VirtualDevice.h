// What both models' virtual units share: the address part of the path and the preset names.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace sevra {

// The third "/"-separated part of a device path; nullopt when the path has fewer than three parts
// or an empty third part.
std::optional<std::string> addressOfPath(const std::string& path);

// "preset-1", "preset-2", then "NULL" for the 18 other presets.
std::vector<std::string> virtualPresetNames();

} // namespace sevra
