// TQ61W devices in the device table: lookup, registration of a found unit, virtual units.
#include "backends/sevralib/device/Tq61wDevice.h"

#include "backends/sevralib/device/VirtualDevice.h"
#include "backends/qimo/DeviceExchange.h"

#include <cmath>

namespace sevra::tq61w {

// The true adds the TCP port to the snapshot, read under the same hold of the lock as the rest.
DeviceSnapshot findDevice(const std::string& path)
{
    return snapshotOf<TQ61WDevHead, TQ61WSceneInfo>(qimo::DeviceTable::instance().get(path), true);
}

// Does the checks for both overloads, before any pointer is dereferenced.
qimo::GenericDevice::Ptr registerDevice(const std::string& path, const qimo::PortPtr& udpCtx,
                                        const qimo::PortPtr& tcpCtx, const std::shared_ptr<TQ61WDevHead>& checkedHead,
                                        int pid, const std::vector<std::string>& pidNames,
                                        const std::shared_ptr<TQ61WSceneInfo>& fetched, const FirBlock& fir)
{
    if (!checkedHead || !fetched || !keys::isPresetId(pid))
        return nullptr;
    // The FIR block is put into a local copy, so the fetched scene, which others may share, stays
    // unchanged.
    TQ61WSceneInfo scene = *fetched;
    scene.fir = fir;
    return storeFoundUnit(path, udpCtx, &tcpCtx, *checkedHead, pid, pidNames, scene);
}

// Only the FIR block is tested here, because it is dereferenced in the call; the head, scene and
// id are left to the overload above.
qimo::GenericDevice::Ptr registerDevice(const std::string& path, const qimo::PortPtr& ctx, const PidReply& pid,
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
    // Sixteen bands span fifteen steps, so five steps make a factor of 10: j = 5 gives 200 Hz and
    // j = 15 gives 20000 Hz.
    for (int j = 0; j < TQ61WSceneInfo::kInBands; ++j)
        s.inPeq[j].freq = static_cast<float>(20.0 * std::pow(1000.0, j / 15.0));
    // Must follow the loop, which sets this band to 20 Hz.
    s.inPeq[0].freq = 25.0f;
    auto out = qimo::makeLogSpace(TQ61WSceneInfo::kOutBands, 20.0, 20000.0);
    // Only the two ends move. The inner bands keep the spacing computed for 20 to 20000 Hz, so the
    // first and last steps are narrower than the others.
    out.front() = 25.0;
    out.back() = 17000.0;
    for (int o = 0; o < TQ61WSceneInfo::kOutputs; ++o) {
        for (int j = 0; j < TQ61WSceneInfo::kOutBands; ++j)
            s.outPeq[o][j].freq = static_cast<float>(out[j]);
        // Only the limiter is set per output; outComp keeps the threshold that TQ61WSceneInfo
        // gives it.
        s.outLimit[o].trigDb = 0.0f;
    }
    s.inLimit.trigDb = 0.0f;
    s.inComp.trigDb = 0.0f;
    return s;
}

qimo::GenericDevice::Ptr createVirtualDevice(const std::string& path)
{
    return createVirtualEntry<TQ61WDevHead>(path, virtualScene());
}

} // namespace sevra::tq61w
