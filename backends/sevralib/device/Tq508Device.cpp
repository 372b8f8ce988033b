// TQ508RW devices in the device table: lookup, registration of a found unit, virtual units.
#include "backends/sevralib/device/Tq508Device.h"

#include "backends/sevralib/device/VirtualDevice.h"
#include "backends/sevralib/session/DeviceExchange.h"

#include <cmath>

namespace sevra::tq508rw {

DeviceSnapshot findDevice(const std::string& path)
{
    return snapshotOf<TQ508DevHead, TQ508SceneInfo>(qimo::DeviceTable::instance().get(path), false);
}

qimo::GenericDevice::Ptr registerDevice(const std::string& path, const PortPtr& ctx, const PidReply& pid,
                                        const WhoIsCheck& check, const DeviceDataResult& data)
{
    if (!check.head || !data.scene || !keys::isPresetId(pid.pid))
        return nullptr;
    auto head = std::make_shared<TQ508DevHead>(*check.head);
    head->pid = pid.pid;
    auto scene = std::make_shared<TQ508SceneInfo>(*data.scene);
    auto dev = qimo::getOrCreateDevice(path);
    dev->withLock([&](qimo::GenericDevice::Props& p) {
        p.set<PortPtr>(keys::kCtx, ctx);
        p.set<std::shared_ptr<TQ508DevHead>>(keys::kHead, head);
        p.set<std::vector<std::string>>(keys::kPidList, data.pidNames);
        p.set<std::shared_ptr<TQ508SceneInfo>>(keys::sceneKey(pid.pid), scene);
    });
    return dev;
}

TQ508SceneInfo virtualScene()
{
    TQ508SceneInfo s;
    for (int j = 0; j < TQ508SceneInfo::kInBands; ++j)
        s.inPeq[j].freq = static_cast<float>(20.0 * std::pow(1000.0, j / 3.0));
    const auto out = makeLogSpace(TQ508SceneInfo::kOutBands, 20.0, 20000.0);
    for (int j = 0; j < TQ508SceneInfo::kOutBands; ++j)
        s.outPeq[j].freq = static_cast<float>(out[j]);
    return s;
}

qimo::GenericDevice::Ptr createVirtualDevice(const std::string& path)
{
    const auto addr = addressOfPath(path);
    if (!addr)
        return nullptr;
    auto& table = qimo::DeviceTable::instance();
    if (auto existing = table.get(path))
        return existing;

    auto dev = qimo::GenericDevice::create(path);
    auto head = std::make_shared<TQ508DevHead>();
    DevHeadFields::setText(head->devId, DevHeadFields::kTextSize, *addr);
    DevHeadFields::setText(head->name, DevHeadFields::kTextSize, *addr);
    head->pid = keys::kFirstPreset;
    const TQ508SceneInfo scene = virtualScene();
    dev->withLock([&](qimo::GenericDevice::Props& p) {
        p.set<bool>(keys::kVirtual, true);
        p.set<std::shared_ptr<TQ508DevHead>>(keys::kHead, head);
        p.set<std::vector<std::string>>(keys::kPidList, virtualPresetNames());
        for (int pid = keys::kFirstPreset; pid <= keys::kLastPreset; ++pid)
            p.set<std::shared_ptr<TQ508SceneInfo>>(keys::sceneKey(pid), std::make_shared<TQ508SceneInfo>(scene));
    });
    // Whoever stored the path first wins; the caller always gets what the table holds.
    return table.insertIfAbsent(path, dev);
}

} // namespace sevra::tq508rw
