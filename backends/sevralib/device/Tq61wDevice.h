// TQ61W devices in the device table: lookup, registration of a found unit, virtual units.
#pragma once

#include "backends/sevralib/device/DeviceRecords.h"
#include "backends/sevralib/exchange/PidFetch.h"
#include "backends/sevralib/exchange/Tq61wConfigFetch.h"
#include "backends/sevralib/exchange/Tq61wFetch.h"
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"
#include "backends/sevralib/tq/TqDevHead.h"

#include <memory>
#include <string>
#include <vector>

namespace sevra::tq61w {

using DeviceSnapshot = DeviceSnapshotOf<TQ61WDevHead, TQ61WSceneInfo>;

// A consistent copy of the device (with "tcpCtx"); the empty snapshot when the path is unknown.
DeviceSnapshot findDevice(const std::string& path);

// Stores a found unit in one locked step: "tcpCtx", "ctx", "head" (a copy carrying the preset id),
// "pidlist" and a copy of the scene with the fetched FIR block under that id. Null (nothing
// stored) when a part is missing or the id is outside 1..20.
qimo::GenericDevice::Ptr registerDevice(const std::string& path, const qimo::PortPtr& udpCtx,
                                        const qimo::PortPtr& tcpCtx, const std::shared_ptr<TQ61WDevHead>& head, int pid,
                                        const std::vector<std::string>& pidNames,
                                        const std::shared_ptr<TQ61WSceneInfo>& scene, const FirBlock& fir);
qimo::GenericDevice::Ptr registerDevice(const std::string& path, const qimo::PortPtr& ctx, const PidReply& pid,
                                        const WhoIsCheck& check, const ConfigResult& config,
                                        const DeviceDataResult& data);

// Makes a virtual unit as the TQ508RW one, with the TQ61W's scene: input bands log-spaced from 20 to
// 20000 Hz with the first at 25 Hz, output bands from 25 to 17000 Hz, and 0 dB thresholds on the
// input compressor and limiter and on both output limiters.
qimo::GenericDevice::Ptr createVirtualDevice(const std::string& path);

TQ61WSceneInfo virtualScene();

template <typename F>
bool editCurrentScene(qimo::GenericDevice& dev, F&& fn)
{
    return sevra::editCurrentScene<TQ61WDevHead, TQ61WSceneInfo>(dev, std::forward<F>(fn));
}

inline bool setCurrentPreset(qimo::GenericDevice& dev, int pid)
{
    return sevra::setCurrentPreset<TQ61WDevHead>(dev, pid);
}

} // namespace sevra::tq61w
