// The console block that the service shell prints before each log line.
#pragma once

#include <cstdio>
#include <string>

namespace qimo {

// Empty line, "{Console INFO:" (or ERROR), thread, file, line, function, then "***** " and the text.
std::string console_block(bool error, const std::string& file, int line, const std::string& function,
                          const std::string& text);
// Prints it to out and flushes, so a program whose output is a file shows it at once.
void print_console_block(std::FILE* out, bool error, const std::string& file, int line, const std::string& function,
                         const std::string& text);

} // namespace qimo
