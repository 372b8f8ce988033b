// Session of the TQ508RW units: its own GUI link, discovery with a full fetch per unit, reports.
#include "backends/sevralib/session/TQ508rwBox.h"

#include "backends/sevralib/device/Tq508Device.h"
#include "backends/sevralib/exchange/PidFetch.h"
#include "backends/sevralib/exchange/Tq508Fetch.h"
#include "backends/sevralib/exchange/WhoIsCheck.h"
#include "backends/qimo/DeviceTable.h"
#include "backends/sevralib/scene/DeviceReports.h"
#include "backends/sevralib/scene/MeterEntries.h"
#include "backends/sevralib/scene/SceneDump.h"
#include "common/rtmsg_build.h"

// Turns the discovery replies collected on one port into registered, reported and online units,
// one sender after another. discoveryTask hands each non-empty reply to probeDevice, which checks
// it, passes over known units, fetches the pid and then the full data, and registers the result. A
// failed stage ends the probe of that unit, so the later stages can use the earlier results
// without testing them again. Registration has to come before reportDevice, which looks the scene
// up by path instead of taking it from the probe.
TQ508rwBox::TQ508rwBox(const sevra::SessionOptions& options) : SevraSession(Model::kDescriptor, options) {}

sevra::SevraSession::DeviceView TQ508rwBox::view(const std::string& path) const
{
    return viewOf<Model::Head>(path, Model::kDescriptor.hasTcp);
}

std::optional<std::vector<rtmsg::MeterEntry>>
TQ508rwBox::meterEntries(const std::vector<sevra::ProcValue<int32_t>>& levels) const
{
    return sevra::meterEntriesOf(levels, Model::meterSlots());
}

void TQ508rwBox::discoveryTask(const qimo::PortPtr& ctx)
{
    const std::string ip = useIp();
    for (const auto& sender : collectDiscovery(ctx)) {
        if (sender.second.empty())
            continue;
        guarded("TQ508RW probe", [&] { probeDevice(ctx, ip, sender.first, sender.second); });
    }
}

void TQ508rwBox::probeDevice(const qimo::PortPtr& ctx, const std::string& ip, const std::string& senderIp,
                             const std::string& bytes)
{
    // The head is tested along with the code because the name, address and port used below are all
    // read through it.
    const auto check = sevra::tq508rw::checkWhoIsReply(ctx, ip, bytes, senderIp);
    if (check.code != 0 || !check.head) {
        noteRefusedReply(senderIp, check.code, check.text);
        return;
    }
    // The path from the check is the key of the device table; a known unit stops here, before any
    // request is sent to it.
    const auto device = qimo::deviceEntry(check.path);
    if (isKnown(*device))
        return;
    const std::string name = check.head->nameText();
    const std::string unitIp = check.head->ipText();

    const auto pid = sevra::tq508rw::fetchPid(ctx, unitIp, kDevicePort, &logger());
    if (pid.code != 0) {
        logAt(FileLogger::Error, __LINE__, "Pid Rep Error From [{}]. {}", name, pid.text);
        return;
    }
    // The header carries the pid, so it can't be built until the pid request has succeeded.
    const auto header = sevra::foundDeviceHeader(check.path, name, pid.pid, Model::kDescriptor.outputs);
    send(rtmsg::buildPhyHeader(RtHeader(check.path), header), 1);

    // This fetch needs both the port the unit announced in its reply and the fixed device port;
    // the pid request used only the fixed one.
    const auto data = Model::fetch(ctx, unitIp, check.head->port, kDevicePort, &logger());
    if (data.code != 0 || !data.scene) {
        logAt(FileLogger::Error, __LINE__, "Data Rep Error From [{}]. {}", name, data.text);
        return;
    }
    if (!sevra::tq508rw::registerDevice(check.path, ctx, pid, check, data)) {
        logAt(FileLogger::Error, __LINE__, "[{}] could not be registered, pid={}", name, static_cast<int>(pid.pid));
        return;
    }
    reportDevice(check.path);
    logAt(FileLogger::Info, __LINE__, "===> [{}]. pid={}. HeadRep:{}, pidRep:{}, dataRep:{}, devDB-Size:[{}]", name,
          static_cast<int>(pid.pid), check.text, pid.text, data.text, qimo::deviceTable().size());
    logAt(FileLogger::Detail, __LINE__, "{}", sevra::tq508rw::sdpInfoText(data.mcastRx));
    // Without a receive entry there is no stream to describe, so both route messages are left out
    // and the unit still goes online.
    if (data.hasMcastRx) {
        const auto route = sevra::streamRouteOf(data.mcastRx, check.path);
        send(rtmsg::buildAES67Dev(RtHeader(), route.stream), 1);
        send(rtmsg::buildAES67Route(RtHeader(), route), 1);
        logAt(FileLogger::Detail, __LINE__, "Dev Route: [{}]({}) -> {}({}), to route", route.stream->devaddr,
              route.s_ch, name, route.r_ch);
    }
    for (std::size_t i = 0; i < data.pidNames.size(); ++i)
        logAt(FileLogger::Detail, __LINE__, "pid[{}]. [{}]", i + 1, data.pidNames[i]);
    // Reached only after registration and the reports; each earlier return leaves the unit
    // unmarked.
    markOnline(check.path);
    logAt(FileLogger::Detail, __LINE__, "{}", Model::dump(*data.scene));
}

void TQ508rwBox::reportDevice(const std::string& path)
{
    const auto snap = Model::find(path);
    // A path without a scene ends here, since the report below dereferences it.
    if (!snap.scene)
        return;
    send(Model::report(path, *snap.scene, snap.pidList), 1);
}
