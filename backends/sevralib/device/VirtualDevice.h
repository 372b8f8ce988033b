// What both models' virtual units share: the address part of the path and the preset names.
#pragma once

#include "backends/sevralib/device/DeviceRecords.h"
#include "backends/sevralib/tq/TqDevHead.h"

#include <optional>
#include <string>
#include <vector>

namespace sevra {

// The third "/"-separated part of a device path; nullopt when the path has fewer than three parts
// or an empty third part.
std::optional<std::string> addressOfPath(const std::string& path);

// "preset-1", "preset-2", then "NULL" for the 18 other presets.
std::vector<std::string> virtualPresetNames();

// Makes a virtual unit: "vir", a zeroed head whose devId and name are the address part of the path
// and whose preset is 1, the virtual preset names and the scene for every preset. Returns the entry
// the table holds for the path afterwards (an existing entry is left as it is); null for a path
// without three parts.
template <typename Head, typename Scene>
qimo::GenericDevice::Ptr createVirtualEntry(const std::string& path, const Scene& scene)
{
    const auto addr = addressOfPath(path);
    if (!addr)
        return nullptr;
    auto& table = qimo::DeviceTable::instance();
    if (auto existing = table.get(path))
        return existing;

    auto dev = qimo::GenericDevice::create(path);
    auto head = std::make_shared<Head>();
    DevHeadFields::setText(head->devId, DevHeadFields::kTextSize, *addr);
    DevHeadFields::setText(head->name, DevHeadFields::kTextSize, *addr);
    head->pid = keys::kFirstPreset;
    dev->withLock([&](qimo::GenericDevice::Props& p) {
        p.set(keys::kVirtual, true);
        p.set(keys::kHead<Head>, head);
        p.set(keys::kPidList, virtualPresetNames());
        for (int pid = keys::kFirstPreset; pid <= keys::kLastPreset; ++pid)
            p.set<std::shared_ptr<Scene>>(keys::sceneKey(pid), std::make_shared<Scene>(scene));
    });
    // Whoever stored the path first wins; the caller always gets what the table holds.
    return table.insertIfAbsent(path, dev);
}

} // namespace sevra
