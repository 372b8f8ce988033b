// Fuzz target: the GUI's handling of link messages, without Qt or sockets. The input is what the
// backends' links deliver, seeded from the captured streams of tests/data/link; its last byte
// picks the piece size, whether the messages are shared out over three links (one of them a
// process the GUI started) and which devices a page shows. Every message is cut and dispatched
// into the server's caches and events as it arrives, the frame's meters go out now and then, a
// few senders edit what the reports left, the getters read every cache back, and the links are
// lost. The bounds of what a link may report must hold throughout.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/FileLogger.h"
#include "common/MeterFrame.h"
#include "common/rtmsg.h"
#include "orvikview/app/link/rtSvrCore.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Counts the events and checks what each carries; every link takes every write.
class Events : public rtSvrCore::Events
{
public:
    void voltage(const std::string& a, bool, int ch, bool, uint8_t) override
    {
        check(ch >= 0 && ch < int(rtSvrCore::kMaxChannels) && a.size() <= rtSvrCore::kMaxAddressBytes);
        ++meters;
    }
    void fileImportSucc(const std::string&) override { ++others; }
    void presetInvokeSucc(const std::string&) override { ++others; }
    void presetInvokeTimeout(const std::string&, int, int) override { ++others; }
    void presetInvokeErr(const std::string&, int, int, const std::string&) override { ++others; }
    void heartBeatTimeout(const std::string&, const std::string&) override { ++others; }
    void deviceCheckTypeFailed(const std::string&) override { ++others; }
    void cfgs(const std::string&, const std::string&) override { ++others; }
    void supportUartKey(const std::string&) override { ++others; }
    void supportNetKey(const std::string&) override { ++others; }
    void phyHeader(const kyv::devheader_ptr& h) override { check(h != nullptr); }
    void virHeader(const kyv::devheader_ptr& h) override { check(h != nullptr); }
    void aes67Dev(const kyv::aes67ptr& s) override { check(s != nullptr); }
    void aes67Route(const kyv::aes67_route_info&) override { ++others; }
    bool isOpen(rtSvrCore::LinkId link) const override { return open.count(link) != 0; }
    void write(rtSvrCore::LinkId link, const std::string& text) override
    {
        check(open.count(link) != 0 && !text.empty());
        written += text.size();
    }

    std::set<rtSvrCore::LinkId> open{1, 2, 3};
    std::size_t meters = 0;
    std::size_t others = 0;
    std::size_t written = 0;
};

// The getters over every key a message named: defaults or the cached values, never a throw.
void readBack(const rtSvrCore& core, const RtHeader& h)
{
    core.getMute(h);
    core.getInv(h);
    core.getSolo(h);
    core.getDb(h);
    core.getGroupLink(h);
    core.getDelay(h);
    core.getHpf(h);
    core.getLpf(h);
    core.getFir(h);
    core.getRoute(h);
    core.getComp(h);
    core.getLimit(h);
    core.getExpand(h);
    core.getFeedback(h);
    core.getNoiseGate(h);
    core.getSigGen(h);
    core.getPeq(h, 0);
    core.getBypass(h, fidByte(RtFid::Comp));
    core.getPresetList(h.composeAddr);
    core.deviceHeader(h.composeAddr);
}

// Never opened and no console: lines are formatted as in the GUI and go nowhere.
FileLogger& quietLogger()
{
    static FileLogger g_log("/nonexistent/velmora-fuzz");
    g_log.setMinLevel(FileLogger::Info);
    g_log.setConsole(false);
    return g_log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    FileLogger& log = quietLogger();
    // The last byte (a "}" in a captured stream) also picks how the input is played.
    const uint8_t mode = data[size - 1];
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    Events events;
    rtSvrCore core(log, events);
    if (mode & 0x01)
        core.useIp("127.0.0.1"); // before the links: each gets the card at accept
    for (rtSvrCore::LinkId id : {1, 2, 3})
        core.addLink(id, uint16_t(40000 + id), id == 3);
    // Some inputs show every device's meters, some only the devices of one model.
    if (mode & 0x02)
        core.setMeterFilter([](const std::string& a) { return a.find("TQ61W") != std::string::npos; });

    // The bytes arrive in pieces of 1..16; the messages go to one link or to the three in turn.
    rtmsg::LinkReceiver receiver(1 << 20);
    const std::size_t step = 1 + (mode >> 4);
    std::vector<RtHeader> named;
    std::size_t messages = 0;
    // Plain meter messages take the server's way around the JSON tree.
    RtHeader meterHeader;
    std::vector<rtmsg::MeterEntry> meterEntries;
    const auto meters = [&](std::string_view text) {
        if (!rtmsg::readMeterFrame(text, meterHeader, meterEntries))
            return false;
        try {
            core.handleMeters((mode & 0x04) ? 1 + messages % 3 : 1, meterHeader, meterEntries);
        } catch (const std::exception&) {
            // a meter list past its bound: the server logs and drops it
        }
        ++messages;
        return true;
    };
    for (std::size_t pos = 0, piece = 0; pos < input.size(); pos += step, ++piece) {
        for (rtmsg::Received& r : receiver.feed(input.substr(pos, step), meters)) {
            if (!r.ok())
                continue;
            const rtSvrCore::LinkId link = (mode & 0x04) ? 1 + messages % 3 : 1;
            ++messages;
            try {
                core.handle(link, r.header, r.msg);
            } catch (const std::exception&) {
                // a malformed payload: the server logs and drops it
            }
            if (named.size() < 64)
                named.push_back(r.header);
        }
        if (piece % 7 == 0)
            core.flushMeters();
    }
    core.flushMeters();
    check(!core.metersPending());

    // What a link reported stays within its bound.
    check(core.devices().size() <= 3 * rtSvrCore::kMaxDevicesPerLink);
    check(core.streamCount() <= 3 * rtSvrCore::kMaxDevicesPerLink);
    for (const RtHeader& h : named) {
        readBack(core, h);
        check(h.composeAddr.size() > rtSvrCore::kMaxAddressBytes || core.getPresetList(h.composeAddr).size() <= 255);
    }

    // The operator edits what was reported, then every link drops.
    if (!named.empty()) {
        RtHeader h = named.front();
        core.setMute(h, true);
        RtHeader edited = h; // the batch senders leave their last target in it
        core.setDb(edited, -3.0f, {named.back().composeAddr});
        core.removePreset(h.composeAddr, 2);
        core.saveAsPreset(h.composeAddr, 1, 3);
        core.renamePreset(h.composeAddr, 1, "x");
        check(core.getMute(h));
    }
    for (rtSvrCore::LinkId id : {1, 2, 3}) {
        events.open.erase(id);
        core.removeLink(id);
    }
    check(core.linkCount() == 0);
    for (const RtHeader& h : named)
        check(!core.isServed(h.composeAddr));
    return 0;
}
