// The serial ports of the system, in a stable order, from the kernel's tty class folder.
#pragma once

#include <cstdio>
#include <list>
#include <string>

namespace platform {

constexpr const char* kTtyClassRoot = "/sys/class/tty";

// Paths ("<devFolder>/<name>") of the ttys with a device behind them, sorted by name. Skipped:
// consoles and ptys (no device), parallel ports ("lp..."), Bluetooth serial links (whose
// hardware id holds "BTH" or "bluetooth", one line on `notes` each) and 8250 slots without a
// UART (type 0). An unreadable root gives an empty list.
std::list<std::string> enumComPorts(const std::string& root = kTtyClassRoot, const std::string& devFolder = "/dev",
                                    std::FILE* notes = stderr);

} // namespace platform
