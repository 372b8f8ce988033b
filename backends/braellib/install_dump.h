// Crash dump of brael: a fatal signal or std::terminate writes the report to one fixed path.
#pragma once

#include <string>

// Keeps the dump path and installs the process's crash handlers (dump_filter's work).
bool install_dump(const std::string& path);
// Writes the dump for the signal (0: std::terminate) and returns 1: the process then ends.
int dump_filter(int sig);
