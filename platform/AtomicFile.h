// Whole-file replacement that never leaves a half-written file: a temporary beside it, then a rename.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes bytes to "<path>.tmp", syncs it and renames it over path. On any failure the old file
// stays as it was, the temporary is removed, false is returned and error holds the system's message.
bool replaceFile(const std::string& path, std::string_view bytes, std::string& error);

} // namespace platform
