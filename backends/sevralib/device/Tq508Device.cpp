// TQ508RW devices in the device table: lookup, registration of a found unit, virtual units.
#include "backends/sevralib/device/Tq508Device.h"

#include "backends/sevralib/device/VirtualDevice.h"
#include "backends/qimo/DeviceExchange.h"

#include <cmath>

namespace sevra::tq508rw {

// The false leaves tcpCtx null in the snapshot, since this model's records carry no TCP port.
DeviceSnapshot findDevice(const std::string& path)
{
    return snapshotOf<TQ508DevHead, TQ508SceneInfo>(qimo::DeviceTable::instance().get(path), false);
}

// These tests must come first, as storeFoundUnit gets both the head and the scene dereferenced. Id
// 0, which setCurrentPreset accepts as "no preset known", is refused here because the scene needs
// a key from 1 to 20.
qimo::GenericDevice::Ptr registerDevice(const std::string& path, const qimo::PortPtr& ctx, const PidReply& pid,
                                        const WhoIsCheck& check, const DeviceDataResult& data)
{
    if (!check.head || !data.scene || !keys::isPresetId(pid.pid))
        return nullptr;
    return storeFoundUnit(path, ctx, nullptr, *check.head, pid.pid, data.pidNames, *data.scene);
}

TQ508SceneInfo virtualScene()
{
    TQ508SceneInfo s;
    // Four bands span three steps, each a factor of 10: j = 1 gives 20 * 1000^(1/3) = 200 Hz. The
    // divisor has to stay kInBands - 1 for the last band to land on 20000 Hz, and 3.0 keeps the
    // division from truncating to 0.
    for (int j = 0; j < TQ508SceneInfo::kInBands; ++j)
        s.inPeq[j].freq = static_cast<float>(20.0 * std::pow(1000.0, j / 3.0));
    const auto out = qimo::makeLogSpace(TQ508SceneInfo::kOutBands, 20.0, 20000.0);
    for (int j = 0; j < TQ508SceneInfo::kOutBands; ++j)
        s.outPeq[j].freq = static_cast<float>(out[j]);
    return s;
}

qimo::GenericDevice::Ptr createVirtualDevice(const std::string& path)
{
    return createVirtualEntry<TQ508DevHead>(path, virtualScene());
}

} // namespace sevra::tq508rw
