// The serial ports of the system, in a stable order, from the kernel's tty class folder.
#include "platform/SerialPortList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

// Turns the entries of a tty class folder into device paths: names are collected and sorted, then
// pass a chain of checks, and those left are joined to the device folder. The helpers read small
// attribute files of one entry. A file that is missing or cannot be read comes back as empty text,
// not as an error, and the checks rely on that.
std::string firstLine(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

// What identifies the hardware: its modalias, else where the device link leads.
std::string hardwareId(const fs::path& entry)
{
    std::error_code ec;
    std::string id = firstLine(entry / "device" / "modalias");
    // Without a modalias the resolved device path stands in; if that fails too the id is empty,
    // and only the name can still mark a Bluetooth port.
    if (id.empty()) {
        const fs::path target = fs::canonical(entry / "device", ec);
        id = ec ? std::string() : target.string();
    }
    return id;
}

bool isBluetooth(const std::string& name, const std::string& id)
{
    std::string lower = id;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return name.rfind("rfcomm", 0) == 0 || id.find("BTH") != std::string::npos ||
           lower.find("bluetooth") != std::string::npos;
}

} // namespace

std::list<std::string> enumComPorts(const std::string& root, const std::string& devFolder, std::FILE* notes)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root, ec))
        names.push_back(e.path().filename().string());
    // The folder is read in no fixed order; plain text order makes the list stable, with ttyS10
    // before ttyS2.
    std::sort(names.begin(), names.end());

    std::list<std::string> ports;
    for (const auto& name : names) {
        const fs::path entry = fs::path(root) / name;
        if (name.rfind("lp", 0) == 0) {
            std::fputs("ignore Parallel ports...\n", notes);
            continue;
        }
        if (!fs::exists(entry / "device", ec))
            continue;
        const std::string port = devFolder + "/" + name;
        const std::string id = hardwareId(entry);
        if (isBluetooth(name, id)) {
            std::fprintf(notes, "Ignore BTH Virtual COM: %s, %s\n", port.c_str(), id.c_str());
            continue;
        }
        // The 8250 driver lists every possible slot; type 0 means no UART answers there.
        if (firstLine(entry / "type") == "0")
            continue;
        ports.push_back(port);
    }
    return ports;
}

} // namespace platform
