// What both models' virtual units share: the address part of the path and the preset names.
#include "backends/sevralib/device/VirtualDevice.h"

#include "backends/sevralib/device/DeviceKeys.h"

namespace sevra {

std::optional<std::string> addressOfPath(const std::string& path)
{
    const auto first = path.find('/');
    if (first == std::string::npos)
        return std::nullopt;
    const auto second = path.find('/', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const auto third = path.find('/', second + 1);
    std::string addr = path.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
    if (addr.empty())
        return std::nullopt;
    return addr;
}

std::vector<std::string> virtualPresetNames()
{
    std::vector<std::string> names;
    for (int pid = keys::kFirstPreset; pid <= keys::kLastPreset; ++pid)
        names.push_back(pid <= 2 ? "preset-" + std::to_string(pid) : "NULL");
    return names;
}

} // namespace sevra
