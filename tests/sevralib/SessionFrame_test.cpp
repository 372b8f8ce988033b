// The session objects in the test process: hold-off, LED keep-alive, device sends, re-found units
// and the probe's refusal of senders it did not admit.
#include "SessionOnLoop.h"

#include "backends/qimo/DeviceExchange.h"
#include "backends/qimo/PortManager.h"
#include "backends/sevralib/device/DeviceKeys.h"
#include "backends/sevralib/device/Tq508Device.h"
#include "backends/sevralib/device/Tq61wDevice.h"
#include "backends/sevralib/device/VirtualDevice.h"
#include "backends/sevralib/session/SessionOptions.h"
#include "backends/sevralib/session/TQ508rwBox.h"
#include "backends/sevralib/session/TQ61wBox.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqRequests.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PollUntil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using Model = FakeTqUnit::Model;

template <typename Box>
using SessionTest = SessionOnLoop<Box>;

using Tq508Session = SessionTest<TQ508rwBox>;
using Tq61Session = SessionTest<TQ61wBox>;

TEST_F(Tq508Session, NoLevelPollWithinTheHoldOffAfterACommand)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    start();
    searchAndWait({&unit});
    ASSERT_TRUE(unit.waitForCount("getVolumeDb", 1, 5s));

    const auto deferred = Clock::now();
    box->deferPoll(1000);
    const std::size_t before = unit.count("getVolumeDb");
    ASSERT_TRUE(unit.waitForCount("getVolumeDb", before + 2, 5s));
    // A poll already under way when the hold-off began may still land; none starts inside it.
    const auto polls = unit.requests("getVolumeDb");
    for (std::size_t i = before + 1; i < polls.size(); ++i)
        EXPECT_GE(polls[i].at - deferred, 1000ms) << i;
}

TEST_F(Tq508Session, SendsGoOnlyToDevicesWithAScene)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    start();
    searchAndWait({&unit});

    box->sendCommand(SevraRig::path(unit), R"({"ops":"setProbe"})", 8999, 10);
    ASSERT_TRUE(unit.waitForCount("setProbe", 1, 2s));
    EXPECT_EQ(unit.requests("setProbe")[0].port, 8999);

    // An unknown path and a virtual device (a scene, but no port) get nothing.
    const std::string virtualPath = "Speaker/TQ508RW/virtual-" + rig.local.ip();
    ASSERT_TRUE(sevra::tq508rw::createVirtualDevice(virtualPath));
    box->sendCommand("Speaker/TQ508RW/nobody", R"({"ops":"setNobody"})", 8999, 10);
    box->sendCommand(virtualPath, R"({"ops":"setVirtual"})", 8999, 10);
    box->sendCommand(SevraRig::path(unit), R"({"ops":"setLast"})", 8999, 0);
    ASSERT_TRUE(unit.waitForCount("setLast", 1, 2s));
    EXPECT_EQ(unit.count("setNobody") + unit.count("setVirtual"), 0u);
}

TEST_F(Tq508Session, OnceShutDownItRunsNoTaskAndHasRemovedEveryPortItPostedTo)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    start();
    searchAndWait({&unit});
    const std::string path = SevraRig::path(unit);
    const auto device = qimo::deviceTable().get(path);
    ASSERT_TRUE(device);
    const qimo::PortPtr searched = device->get(sevra::keys::kCtx);
    ASSERT_TRUE(searched);

    // A port nobody told the session of: its first send there is what makes it the session's.
    fakes::LoopbackClaim spare({58888});
    const auto handed = qimo::openUdpPort(spare.ip(), 58888);
    ASSERT_TRUE(handed.ctx) << handed.result.text;
    device->set(sevra::keys::kCtx, handed.ctx);
    box->sendCommand(path, R"({"ops":"setBefore"})", 8999, 0);
    ASSERT_TRUE(unit.waitForCount("setBefore", 1, 2s));

    box->shutdown();
    for (const auto& port : {searched, handed.ctx}) {
        EXPECT_TRUE(port->isStopped()) << port->key();
        EXPECT_EQ(PortManager::instance().find(port->key()), nullptr) << port->key();
    }

    // What is posted afterwards never runs, and the port it was meant for stays nobody's.
    const auto later = qimo::openUdpPort(spare.ip(), 58888);
    ASSERT_TRUE(later.ctx) << later.result.text;
    device->set(sevra::keys::kCtx, later.ctx);
    box->sendCommand(path, R"({"ops":"setAfter"})", 8999, 0);
    rig.gui.pumpFor(300ms);
    EXPECT_EQ(unit.count("setAfter"), 0u);
    EXPECT_FALSE(later.ctx->isStopped());
    device->erase(sevra::keys::kCtx);
    PortManager::instance().removePortAndWait(later.ctx);
}

TEST_F(Tq508Session, APortThatCannotBeOpenedStartsNoSearch)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    start("192.0.2.1"); // no card of this machine holds it
    rig.useIp(link);
    rig.search(link, "TQ508RW");
    ASSERT_TRUE(fakes::pollUntil(
        [&] {
            return fakes::readFile(box->logger().filePath()).find("Create NetPort Failed. bind: ") != std::string::npos;
        },
        5s));
    EXPECT_FALSE(box->isSearching());
    rig.gui.pumpFor(300ms);
    EXPECT_EQ(unit.count("whoIsVantris"), 0u);
}

TEST_F(Tq508Session, AUnitTheGuiLostIsReportedAgainByTheNextSearch)
{
    auto& lost = rig.addUnit(Model::TQ508RW, "TQ508RW lost");
    auto& kept = rig.addUnit(Model::TQ508RW, "TQ508RW kept");
    start();
    searchAndWait({&lost, &kept});

    box->markLostInGui(SevraRig::path(lost));
    rig.search(link, "TQ508RW");
    ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.of(lost, RtFid::Online).size() >= 2; }, 10s));
    EXPECT_EQ(rig.of(lost, RtFid::PhyHeader).size(), 2u);
    EXPECT_EQ(rig.of(kept, RtFid::PhyHeader).size(), 1u);
    EXPECT_EQ(kept.count("getDefaultFile"), 1u);

    // Found again, it is known again: a third search (once the second is over) leaves it alone.
    ASSERT_TRUE(fakes::pollUntil([&] { return !box->isSearching(); }, 5s));
    rig.search(link, "TQ508RW");
    ASSERT_TRUE(lost.waitForCount("whoIsVantris", 3, 5s));
    rig.gui.pumpFor(1500ms);
    EXPECT_EQ(rig.of(lost, RtFid::PhyHeader).size(), 2u);
}

TEST_F(Tq508Session, MalformedRepliesAreLoggedSkippedAndCountAsMisses)
{
    auto& good = rig.addUnit(Model::TQ508RW, "TQ508RW good");
    auto& badHead = rig.addUnit(Model::TQ508RW, "TQ508RW bad head");
    badHead.setRule("whoIsVantris", SevraRig::custom({json{{"devId", "BAD"},
                                                           {"ip", badHead.ip()},
                                                           {"name", "TQ508RW bad head"},
                                                           {"ops", "iAmVantris"},
                                                           {"port", "no port"},
                                                           {"sampleByteNum", "3"},
                                                           {"sampleRate", "48000"}}
                                                          .dump()}));
    start();
    searchAndWait({&good});
    const std::string path = SevraRig::path(good);
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !rig.of(good, RtFid::Voltage).empty(); }, 5s));

    // A reply of another request and a level reply without usable levels: both skipped, each
    // poll a miss.
    good.setRule("getVolumeDb", SevraRig::custom({R"({"inArr":[],"ops":"getMute","outArr":[]})",
                                                  R"({"inArr":"x","ops":"getVolumeDb"})"}));
    auto misses = [&] { return qimo::deviceTable().get(path)->get<int>("HBTx", 0); };
    const std::size_t meters = rig.of(good, RtFid::Voltage).size();
    ASSERT_TRUE(fakes::pollUntil([&] { return misses() >= 10; }, 10s));
    rig.gui.pumpFor(50ms);
    EXPECT_LE(rig.of(good, RtFid::Voltage).size(), meters + 1);

    // The first good reply after ten misses puts the count back to 0.
    good.clearRules();
    const std::size_t before = rig.of(good, RtFid::Voltage).size();
    ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.of(good, RtFid::Voltage).size() > before + 1; }, 5s));
    EXPECT_EQ(misses(), 0);

    const std::string log = fakes::readFile(box->logger().filePath());
    EXPECT_NE(log.find("level reply of " + good.ip() + " skipped: "), std::string::npos);
    EXPECT_NE(log.find("discovery reply of " + badHead.ip() + " skipped: bad head. "), std::string::npos);
    EXPECT_TRUE(rig.gui.messages(link, fidByte(RtFid::PhyHeader), "Speaker/TQ508RW/BAD").empty());
    EXPECT_EQ(badHead.count("getDefaultFile"), 0u);
}

TEST_F(Tq508Session, LinkLossEndsTheLoopAndTheSessionKeepsItsDevices)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    start();
    searchAndWait({&unit});
    // The report goes out before the unit joins the polled set.
    ASSERT_TRUE(fakes::pollUntil([&] { return box->polledDevices().size() == 1; }, 5s));
    ASSERT_TRUE(box->isRunning());
    rig.gui.closeLink(link);
    ASSERT_TRUE(fakes::pollUntil([&] { return !box->isRunning(); }, 5s));
    EXPECT_EQ(box->polledDevices(), std::set<std::string>{SevraRig::path(unit)});
}

TEST_F(Tq61Session, LinkLossEndsTheLoopAndTheSessionForgetsItsDevices)
{
    auto& unit = rig.addUnit(Model::TQ61W);
    start();
    searchAndWait({&unit});
    // The report goes out before the unit joins the polled set.
    ASSERT_TRUE(fakes::pollUntil([&] { return box->polledDevices().size() == 1; }, 5s));
    rig.gui.closeLink(link);
    ASSERT_TRUE(fakes::pollUntil([&] { return !box->isRunning(); }, 5s));
    EXPECT_TRUE(box->polledDevices().empty());
}

// Polling a minute apart: a loop that only woke for its ticks would fail every wait below.
void minutePolls(sevra::SessionOptions& o)
{
    o.timing.pollPeriodMs = 60000;
    o.timing.levelReplyWaitMs = 100;
}

TEST_F(Tq61Session, TheLoopSleepsUntilWorkIsQueuedOrTheLinkEnds)
{
    adjustOptions(minutePolls);
    start();
    std::atomic<bool> ran{false};
    std::thread::id ranOn;
    std::atomic<pid_t> loopTid{0};
    ASSERT_TRUE(box->postToLoop([&] {
        ranOn = std::this_thread::get_id();
        loopTid = ::gettid();
        ran = true;
    }));
    ASSERT_TRUE(fakes::pollUntil([&] { return ran.load(); }, 10s));
    EXPECT_NE(ranOn, std::this_thread::get_id());

    // Idle, the loop's thread does not wake at all until its tick is due.
    const std::string status = "/proc/self/task/" + std::to_string(loopTid.load()) + "/status";
    const auto wakes = [&] {
        const std::string text = fakes::readFile(status);
        const auto at = text.find("voluntary_ctxt_switches:");
        return at == std::string::npos ? -1L : std::stol(text.substr(at + 24));
    };
    const long before = wakes();
    ASSERT_GE(before, 0) << status;
    rig.gui.pumpFor(500ms);
    EXPECT_LE(wakes() - before, 1);

    rig.gui.closeLink(link);
    std::atomic<bool> ended{false};
    std::thread joiner([&] {
        box.joinLoop();
        ended = true;
    });
    const bool prompt = fakes::pollUntil([&] { return ended.load(); }, 10s);
    if (!prompt)
        box->shutdown(); // lets the joiner go, so the failure below is reported, not hung
    joiner.join();
    EXPECT_TRUE(prompt);
    EXPECT_FALSE(box->postToLoop([] {}));
}

TEST(SevraRunLoop, AStopRightAfterTheStartEndsTheLoopEveryTime)
{
    fakes::FakeGuiHub gui;
    fakes::TempFolder folder("sevra-stop");
    sevra::SessionOptions o;
    o.link.port = gui.port();
    o.discovery.clear();
    o.logFolder = folder.file("logs");
    minutePolls(o);
    std::atomic<int> rounds{0};
    std::thread starter([&] {
        for (int i = 0; i < 40; ++i) {
            if (i % 2 == 0) {
                auto box = qimo::SessionOwner<TQ508rwBox>::make(o);
                box.runLoop();
            } else {
                auto box = qimo::SessionOwner<TQ61wBox>::make(o);
                box.runLoop();
            }
            ++rounds; // each owner has shut its session down and joined its loop by here
        }
    });
    // Forty stops of loops that each wait a minute for their first tick.
    const bool prompt = fakes::pollUntil([&] { return rounds.load() == 40; }, 30s);
    starter.join();
    EXPECT_TRUE(prompt) << rounds.load();
}

TEST_F(Tq61Session, LedKeepAliveGoesOutEveryTickAlsoDuringAHoldOff)
{
    auto& unit = rig.addUnit(Model::TQ61W);
    start();
    searchAndWait({&unit});
    const std::string path = SevraRig::path(unit);
    ASSERT_TRUE(unit.waitForCount("getVolumeDb", 1, 5s));

    box->setLed(path, true);
    const auto deferred = Clock::now();
    box->deferPoll(1000);
    auto onLedPort = [&] {
        std::vector<FakeTqUnit::Request> out;
        for (const auto& r : unit.requests())
            if (r.port == 7999)
                out.push_back(r);
        return out;
    };
    ASSERT_TRUE(fakes::pollUntil([&] { return onLedPort().size() >= 4; }, 5s));
    const auto led = onLedPort();
    EXPECT_EQ(led[0].bytes, std::string(1300, '0'));
    EXPECT_LT(led[0].at - deferred, 1000ms); // inside the hold-off
    // Level polls run again after it, and the keep-alive still goes out beside them.
    ASSERT_TRUE(unit.waitFor(
        [&](const std::vector<FakeTqUnit::Request>& all) {
            std::size_t ledAfterPolls = 0;
            bool polled = false;
            for (const auto& r : all) {
                polled = polled || (r.ops == "getVolumeDb" && r.at - deferred >= 1000ms);
                if (polled && r.port == 7999)
                    ++ledAfterPolls;
            }
            return ledAfterPolls >= 3;
        },
        5s));

    box->setLed(path, false);
    const std::size_t count = onLedPort().size();
    const std::size_t polls = unit.count("getVolumeDb");
    ASSERT_TRUE(unit.waitForCount("getVolumeDb", polls + 3, 5s));
    EXPECT_LE(onLedPort().size(), count + 1); // one may have been queued already
}

// A UDP socket of its own on a claimed loopback address, standing in for a unit or a stranger.
struct Sender {
    fakes::LoopbackClaim claim;
    int fd = -1;
    // Bound to an address of its own, or to the one given (another port of that address).
    explicit Sender(const std::string& address = {})
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, (address.empty() ? claim.ip() : address).c_str(), &a.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Sender() { ::close(fd); }
    uint16_t port() const
    {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        return ntohs(a.sin_port);
    }
    void sendTo(const std::string& ip, uint16_t port, const std::string& bytes) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
};

TEST_F(Tq61Session, ProbeTakesRepliesOnlyFromTheUnitsItAdmitted)
{
    start();
    const auto port = qimo::openUdpPort(rig.local.ip(), 59999);
    ASSERT_TRUE(port.ctx) << port.result.text;
    Sender unit;
    Sender otherPort(unit.claim.ip());
    Sender stranger;

    sevra::tq61w::ProbeMap probes;
    auto& probe = probes[unit.claim.ip()];
    probe.path = "Speaker/TQ61W/probe-" + unit.claim.ip();
    probe.check.head = std::make_shared<sevra::tq61w::TQ61WDevHead>();
    sevra::DevHeadFields::setText(probe.check.head->ip, sevra::DevHeadFields::kIpSize, unit.claim.ip());
    probe.check.head->port = unit.port(); // the unit answers from the port it announced

    std::thread collector([&] { box->collectProbeReplies(port.ctx, probes); });
    const std::string names = R"({"nameArr":["01_A"],"ops":"getConfigNameArr"})";
    // A stranger's complete reply, garbage and a reply with no head behind it: all ignored.
    stranger.sendTo(rig.local.ip(), 59999, names);
    stranger.sendTo(rig.local.ip(), 59999, "garbage");
    stranger.sendTo(rig.local.ip(), 59999, R"({"ops":"getMute","inArr":"x"})");
    // The unit's address, but a port it was not asked on: ignored as well.
    otherPort.sendTo(rig.local.ip(), 59999, names);
    // The unit's own bytes that are no reply: dropped, and the probe waits on (it is not failed).
    unit.sendTo(rig.local.ip(), 59999, "xx" + names);
    collector.join();

    ASSERT_EQ(probes.size(), 1u);
    EXPECT_FALSE(probe.failed) << probe.failText;
    EXPECT_EQ(probe.replies.dropped(), 1u);
    EXPECT_FALSE(probe.complete);
    EXPECT_FALSE(qimo::deviceTable().contains(probe.path));
    rig.gui.pumpFor(100ms);
    EXPECT_TRUE(rig.gui.messages(link, fidByte(RtFid::Online)).empty());
}

TEST_F(Tq61Session, DestroyedWhileItsSearchRunsTheSessionWaitsForIt)
{
    rig.addUnit(Model::TQ61W);
    start();
    rig.useIp(link);
    rig.search(link, "TQ61W");
    // The search task runs on the session's UDP port for its whole collection window.
    ASSERT_TRUE(fakes::pollUntil([&] { return box->isSearching(); }, 5s));
    box.reset();
    EXPECT_FALSE(box);
}

} // namespace
