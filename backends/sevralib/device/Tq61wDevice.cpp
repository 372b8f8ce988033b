// TQ61W devices in the device table: lookup, registration of a found unit, virtual units.
#include "backends/sevralib/device/Tq61wDevice.h"

#include "backends/sevralib/device/VirtualDevice.h"
#include "backends/sevralib/session/DeviceExchange.h"

#include <cmath>

namespace sevra::tq61w {

DeviceSnapshot findDevice(const std::string& path)
{
    return snapshotOf<TQ61WDevHead, TQ61WSceneInfo>(qimo::DeviceTable::instance().get(path), true);
}

qimo::GenericDevice::Ptr registerDevice(const std::string& path, const PortPtr& udpCtx, const PortPtr& tcpCtx,
                                        const std::shared_ptr<TQ61WDevHead>& checkedHead, int pid,
                                        const std::vector<std::string>& pidNames,
                                        const std::shared_ptr<TQ61WSceneInfo>& fetched, const FirBlock& fir)
{
    if (!checkedHead || !fetched || !keys::isPresetId(pid))
        return nullptr;
    auto head = std::make_shared<TQ61WDevHead>(*checkedHead);
    head->pid = static_cast<uint8_t>(pid);
    auto scene = std::make_shared<TQ61WSceneInfo>(*fetched);
    scene->fir = fir;
    auto dev = qimo::getOrCreateDevice(path);
    dev->withLock([&](qimo::GenericDevice::Props& p) {
        p.set<PortPtr>(keys::kTcpCtx, tcpCtx);
        p.set<PortPtr>(keys::kCtx, udpCtx);
        p.set<std::shared_ptr<TQ61WDevHead>>(keys::kHead, head);
        p.set<std::vector<std::string>>(keys::kPidList, pidNames);
        p.set<std::shared_ptr<TQ61WSceneInfo>>(keys::sceneKey(pid), scene);
    });
    return dev;
}

qimo::GenericDevice::Ptr registerDevice(const std::string& path, const PortPtr& ctx, const PidReply& pid,
                                        const WhoIsCheck& check, const ConfigResult& config,
                                        const DeviceDataResult& data)
{
    if (!config.fir)
        return nullptr;
    return registerDevice(path, ctx, config.tcpCtx, check.head, pid.pid, data.pidNames, data.scene, *config.fir);
}

TQ61WSceneInfo virtualScene()
{
    TQ61WSceneInfo s;
    for (int j = 0; j < TQ61WSceneInfo::kInBands; ++j)
        s.inPeq[j].freq = static_cast<float>(20.0 * std::pow(1000.0, j / 15.0));
    s.inPeq[0].freq = 25.0f;
    auto out = makeLogSpace(TQ61WSceneInfo::kOutBands, 20.0, 20000.0);
    out.front() = 25.0;
    out.back() = 17000.0;
    for (int o = 0; o < TQ61WSceneInfo::kOutputs; ++o) {
        for (int j = 0; j < TQ61WSceneInfo::kOutBands; ++j)
            s.outPeq[o][j].freq = static_cast<float>(out[j]);
        s.outLimit[o].trigDb = 0.0f;
    }
    s.inLimit.trigDb = 0.0f;
    s.inComp.trigDb = 0.0f;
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
    auto head = std::make_shared<TQ61WDevHead>();
    DevHeadFields::setText(head->devId, DevHeadFields::kTextSize, *addr);
    DevHeadFields::setText(head->name, DevHeadFields::kTextSize, *addr);
    head->pid = keys::kFirstPreset;
    const TQ61WSceneInfo scene = virtualScene();
    dev->withLock([&](qimo::GenericDevice::Props& p) {
        p.set<bool>(keys::kVirtual, true);
        p.set<std::shared_ptr<TQ61WDevHead>>(keys::kHead, head);
        p.set<std::vector<std::string>>(keys::kPidList, virtualPresetNames());
        for (int pid = keys::kFirstPreset; pid <= keys::kLastPreset; ++pid)
            p.set<std::shared_ptr<TQ61WSceneInfo>>(keys::sceneKey(pid), std::make_shared<TQ61WSceneInfo>(scene));
    });
    return table.insertIfAbsent(path, dev);
}

} // namespace sevra::tq61w
