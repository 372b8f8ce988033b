// The console block that the service shell prints before each log line.
#pragma once

#include <cstdio>
#include <string>

#include "backends/baselib/repeat_gate.h"

namespace qimo {

// Empty line, "{Console INFO:" (or ERROR), thread, file, line, function, then "***** " and the text.
std::string console_block(bool error, const std::string& file, int line, const std::string& function,
                          const std::string& text);
// Prints it to out and flushes, so a program whose output is a file shows it at once.
void print_console_block(std::FILE* out, bool error, const std::string& file, int line, const std::string& function,
                         const std::string& text);

// Warnings a flood repeats (one per datagram) share one process-wide gate: the first line of a
// kind in a window is printed, the rest are counted.
repeat_gate& console_gate();
// Prints line (with its line feed) unless its kind is over its window's share.
void print_limited(std::FILE* out, const std::string& kind, const std::string& line);
// Prints to the error output the counts of kinds whose window has closed.
void print_suppressed(repeat_gate::clock::time_point now);
// The line that reports suppressed lines of a kind.
std::string suppressed_text(const std::string& kind, uint64_t count, repeat_gate::clock::duration window);

} // namespace qimo
