// What both models' virtual units share: the address part of the path and the preset names.
#include "backends/sevralib/device/VirtualDevice.h"

#include "backends/sevralib/device/DeviceKeys.h"
#include "common/kyv/DeviceKey.h"

namespace sevra {

std::optional<std::string> addressOfPath(const std::string& path)
{
    std::string addr = kyv::DeviceKey::addressOf(path);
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
