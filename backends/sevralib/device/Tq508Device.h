// TQ508RW devices in the device table: lookup, registration of a found unit, virtual units.
#pragma once

#include "backends/sevralib/device/DeviceRecords.h"
#include "backends/sevralib/exchange/PidFetch.h"
#include "backends/sevralib/exchange/Tq508Fetch.h"
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/sevralib/scene/TQ508SceneInfo.h"
#include "backends/sevralib/tq/TqDevHead.h"

#include <string>
#include <vector>

namespace sevra::tq508rw {

using DeviceSnapshot = DeviceSnapshotOf<TQ508DevHead, TQ508SceneInfo>;

// A consistent copy of the device; the empty snapshot when the path is not in the table (the
// lookup never creates an entry).
DeviceSnapshot findDevice(const std::string& path);

// Stores a found unit: "ctx", "head" (a copy of the checked head carrying the fetched preset id),
// "pidlist" and the fetched scene under that id, in one locked step. Returns the entry, or null
// (nothing stored) when the check has no head, the fetch no scene, or the id is outside 1..20.
qimo::GenericDevice::Ptr registerDevice(const std::string& path, const qimo::PortPtr& ctx, const PidReply& pid,
                                        const WhoIsCheck& check, const DeviceDataResult& data);

// Makes a virtual unit: "vir", a zeroed head whose devId and name are the address part of the path
// and whose preset is 1, the names "preset-1", "preset-2" and eighteen "NULL", and a default scene
// per preset with the input bands at 20, 200, 2000, 20000 Hz and the output bands log-spaced from
// 20 to 20000 Hz. Returns the entry the table holds for the path afterwards: an existing entry is
// left as it is and returned. Null for a path without three parts.
qimo::GenericDevice::Ptr createVirtualDevice(const std::string& path);

// The scene a new virtual unit has for every preset.
TQ508SceneInfo virtualScene();

template <typename F>
bool editCurrentScene(qimo::GenericDevice& dev, F&& fn)
{
    return sevra::editCurrentScene<TQ508DevHead, TQ508SceneInfo>(dev, std::forward<F>(fn));
}

inline bool setCurrentPreset(qimo::GenericDevice& dev, int pid)
{
    return sevra::setCurrentPreset<TQ508DevHead>(dev, pid);
}

} // namespace sevra::tq508rw
