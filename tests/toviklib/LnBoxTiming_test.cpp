// The waits LN units rely on, pinned on a clock the test moves by hand: each exchange asks to wait
// exactly its window from the moment it starts, and gives up only once the clock gets there.
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/session/lnbox.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/PtyPair.h"
#include "tests/toviklib/LnBoxFixture.h"
#include "tests/toviklib/ManualLnClock.h"
#include "tests/toviklib/TovikRig.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

namespace {

using Mode = fakes::LnFakeUnit::Mode;
namespace fs = std::filesystem;

fakes::LnFakeUnit ln57(uint32_t id, Mode mode = Mode::Answer)
{
    fakes::LnFakeUnit u;
    u.id = id;
    u.type = 0x48;
    u.name = "Timed " + std::to_string(id);
    u.preset = 2;
    u.mode = mode;
    return u;
}

class LnBoxTimingTest : public LnBoxFixture
{
protected:
    LnBoxTimingTest() : LnBoxFixture(dir(), dir()) { clock = &manual; }

    static fs::path dir() { return fs::temp_directory_path() / ("velmora-lntiming-" + std::to_string(::getpid())); }

    void adjust(tovik::LnOptions& o) override
    {
        o.discovery = std::vector<qimo::DiscoveryTarget>{{searched.ip(), fakes::FakeLnDevice::kPort}};
        o.bindIp = local.ip();
        o.serialPorts = std::vector<std::string>{silentPty.a()};
    }

    // Finds the unit (registered as a search does) and loads it; it answers at once, so the load
    // needs no move of the clock.
    std::string load(const fakes::LnFakeUnit& u, const fakes::FakeLnDevice& device)
    {
        auto reply = tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(u), u.id));
        auto entry = box->registerDevice(*reply);
        entry->set<std::string>("NetIp", device.ip());
        const std::string address = entry->name();
        udp->post([this, address, preset = u.preset] { box->invokePreset(udp, address, preset, 5.0); });
        EXPECT_TRUE(saw(57, address));
        return address;
    }

    // True once a message of that code for the address came (it stays seen).
    bool saw(int fid, const std::string& address, std::chrono::milliseconds limit = 10s)
    {
        return fakes::pollUntil(
            [&] {
                gui.waitReceived([](const std::string&) { return false; }, 5ms); // what came so far
                for (auto& m : gui.takeMessages())
                    taken.push_back(std::move(m));
                for (const auto& m : taken)
                    if (fidOf(m) == fid && addressOf(m) == address)
                        return true;
                return false;
            },
            limit,
            [&](std::chrono::milliseconds left) {
                gui.waitReceived([](const std::string&) { return false; }, std::min(left, 20ms));
                return true;
            });
    }

    std::string log() const
    {
        std::string text;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir(), ec)) {
            std::ifstream in(e.path());
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    ManualLnClock manual;
    fakes::FakeLnDevice searched{ln57(703, Mode::StopAt49)};
    fakes::PtyPair silentPty;
    std::vector<json> taken;
};

} // namespace

TEST_F(LnBoxTimingTest, EachExchangeWaitsExactlyItsWindow)
{
    ASSERT_TRUE(searched.ok() && silentPty.ready());
    fakes::FakeLnDevice polled(ln57(701)), recalled(ln57(702));
    ASSERT_TRUE(polled.ok() && recalled.ok());
    // A device that stays served, so no loss below closes the shared UDP port.
    auto anchor = box->registerDevice(
        *tovik::ln::parseHead(fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(ln57(799)), 799)));
    anchor->set<lnbox::PortPtr>("key_com", udp);

    std::string polledAt, recalledAt;
    const std::string searchedAt = "Digital Processor/\xCE\xA3"
                                   "c5700/703";
    struct Row {
        const char* what;
        std::chrono::milliseconds window;
        std::function<void()> prepare; // what the exchange needs, before its clock starts
        std::function<void()> start;   // begins the exchange at the clock's present time
        std::function<bool()> gaveUp;  // the exchange has ended
    };
    const auto nothing = [] {};
    const Row rows[] = {
        {"level reply window, 2 s (a silent device is lost after it)", 2000ms,
         [&] {
             polledAt = load(ln57(701), polled);
             polled.setMode(701, Mode::Silent);
         },
         [&] { box->pollLevels(); }, [&] { return saw(59, polledAt, 0ms); }},
        {"recall probe, 10 s (a recalled device that does not answer is lost)", 10000ms,
         [&] {
             recalledAt = load(ln57(702), recalled);
             recalled.setMode(702, Mode::Silent);
         },
         [&] { gui.send(rtmsg::buildPresetInvoke(RtHeader(recalledAt), 3)); },
         [&] { return saw(59, recalledAt, 0ms); }},
        {"network search window, 100 ms (the answers within it are loaded)", 100ms, nothing,
         [&] {
             manual.forgetData();
             box->onReadUseIp(nlohmann::json::parse(rtmsg::buildUseIp(RtHeader(), local.ip())));
             box->openNetPort();
             // The head came and was read before the clock moves on.
             ASSERT_TRUE(searched.waitCount(16, 1, 10s));
             ASSERT_TRUE(fakes::pollUntil([&] { return manual.drainedAfterData(); }));
         },
         [&] { return box->netLoads(udp) == 1; }},
        {"load of a found device, 5 s (it sends all but the last preset entry)", 5000ms, nothing,
         nothing, // it began with the search's end, at the present time
         [&] { return saw(59, searchedAt, 0ms); }},
        {"serial search window, 0.5 s (a silent port is closed after it)", 500ms, nothing,
         [&] { box->openUartPorts(); },
         [&] { return log().find(silentPty.a() + " probe lnHead LN_ERROR_NO_ENOUGH") != std::string::npos; }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        r.prepare();
        const auto t0 = manual.now();
        const std::size_t before = manual.deviceDeadlines().size();
        r.start();
        ASSERT_TRUE(fakes::pollUntil([&] { return manual.deviceWaitAsked(t0 + r.window); }))
            << "no wait until start + window";
        EXPECT_FALSE(r.gaveUp()) << "ended while the clock stood still";
        const auto asked = manual.deviceDeadlines();
        for (std::size_t i = before; i < asked.size(); ++i)
            EXPECT_LE(asked[i], t0 + r.window) << "a wait past the window";
        manual.set(t0 + r.window);
        EXPECT_TRUE(fakes::pollUntil(r.gaveUp, 10s)) << "did not give up at the end of the window";
    }
    EXPECT_EQ(searched.count(12), 1u) << "the found device was read once";
}
