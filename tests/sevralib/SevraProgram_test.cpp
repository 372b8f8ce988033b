// The sevra program end to end: the real process against a fake GUI and fake units on loopback.
#include "SevraRig.h"

#include "common/rtmsg_read.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SevraProcess.h"
#include "tests/support/SocketIo.h"
#include "tests/support/TempFolder.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

namespace {

using Model = FakeTqUnit::Model;

const std::vector<int> kTq508Report = {8,  9,  11, 15, 15, 15, 15, 16, 17,                     // input
                                       8,  9,  11, 14, 15, 15, 15, 15, 15, 15, 16, 17, 20, 21, // output 0
                                       26, 26, 26, 26, 26,                                     // bypass flags
                                       31, 3};

std::vector<int> tq61wReport()
{
    std::vector<int> r = {8, 9, 11, 14, 20, 21, 22, 23, 24, 25, 18, 16};
    r.insert(r.end(), 16, 15);
    r.insert(r.end(), 9, 26);
    for (int o = 0; o < 2; ++o) {
        r.insert(r.end(), {8, 9, 11, 14, 20, 21, 16, 17});
        r.insert(r.end(), 7, 15);
        r.insert(r.end(), 4, 26);
    }
    r.insert(r.end(), {31, 3});
    return r;
}

std::vector<std::string> dtTexts(const std::vector<json>& list)
{
    std::vector<std::string> out;
    for (const auto& m : list)
        out.push_back(m.at("dt").get<std::string>());
    return out;
}

// Resident memory of a process in KiB (0 when it cannot be read).
long residentKiB(pid_t pid)
{
    const std::string status = fakes::readFile("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("VmRSS:");
    return at == std::string::npos ? 0 : std::stol(status.substr(at + 6));
}

// Garbage datagrams from a third loopback address (or from `fromIp`, any free port of it) to the
// given ports of one address, about `perSecond` of them, until the object goes (or `limit` has
// passed).
class StrangerFlood
{
public:
    StrangerFlood(const std::string& ip, std::vector<uint16_t> ports, int perSecond, std::chrono::seconds limit,
                  const std::string& fromIp = {})
    {
        m_fd = fakes::sockio::bindUdp(fromIp.empty() ? m_from.ip() : fromIp, 0);
        m_thread = std::thread([this, ip, ports, perSecond, limit] { run(ip, ports, perSecond, limit); });
    }
    ~StrangerFlood()
    {
        m_stop = true;
        m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool ready() const { return m_fd >= 0; }
    long sent() const { return m_sent.load(); }

private:
    void run(const std::string& ip, const std::vector<uint16_t>& ports, int perSecond, std::chrono::seconds limit)
    {
        const std::string garbage(1000, 'g');
        const auto end = std::chrono::steady_clock::now() + limit;
        constexpr int kBurstsPerSecond = 100;
        // Paced in bursts: the flood's rate is what the test is about, not a wait for state.
        while (!m_stop && m_fd >= 0 && std::chrono::steady_clock::now() < end) {
            for (int i = 0; i < perSecond / kBurstsPerSecond; ++i) {
                sockaddr_in to{};
                fakes::sockio::makeAddr(ip, ports[static_cast<std::size_t>(i) % ports.size()], to);
                if (::sendto(m_fd, garbage.data(), garbage.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0)
                    ++m_sent;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kBurstsPerSecond));
        }
    }

    fakes::LoopbackClaim m_from;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<long> m_sent{0};
    std::thread m_thread;
};

// Another program on the machine: a forked child that binds UDP ports of one address with
// address reuse, as a program out to share them would, and holds them until the object goes.
class PortSquatter
{
public:
    PortSquatter(const std::string& ip, const std::vector<uint16_t>& ports)
    {
        std::vector<sockaddr_in> addrs(ports.size());
        for (std::size_t i = 0; i < ports.size(); ++i)
            fakes::sockio::makeAddr(ip, ports[i], addrs[i]);
        int report[2];
        int hold[2];
        if (::pipe2(report, O_CLOEXEC) != 0)
            return;
        if (::pipe2(hold, O_CLOEXEC) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls: the test process has threads. The test's own sockets
            // (its links above all) are let go, so they close when the test closes them.
            for (int fd = 3; fd < 4096; ++fd)
                if (fd != report[1] && fd != hold[0])
                    ::close(fd);
            for (const auto& a : addrs) {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                const int one = 1;
                ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
                const unsigned char err =
                    ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 ? 0 : static_cast<unsigned char>(errno);
                if (::write(report[1], &err, 1) != 1)
                    ::_exit(1);
            }
            char c;
            while (::read(hold[0], &c, 1) > 0) {
            }
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        m_hold = hold[1];
        for (std::size_t i = 0; m_pid > 0 && i < ports.size(); ++i) {
            unsigned char err = 0;
            m_errors.push_back(::read(report[0], &err, 1) == 1 ? err : -1);
        }
        ::close(report[0]);
    }
    ~PortSquatter()
    {
        if (m_hold >= 0)
            ::close(m_hold); // the child ends when its end of the pipe closes
        if (m_pid > 0) {
            int status = 0;
            ::waitpid(m_pid, &status, 0);
        }
    }
    PortSquatter(const PortSquatter&) = delete;
    PortSquatter& operator=(const PortSquatter&) = delete;

    // The errno of each port's bind in the other program, 0 where it holds the port.
    const std::vector<int>& bindErrors() const { return m_errors; }

private:
    pid_t m_pid = -1;
    int m_hold = -1;
    std::vector<int> m_errors;
};

class SevraProgramTest : public ::testing::Test
{
protected:
    // pollMs: the program's "period[,replyWait]" of level polling; empty keeps its own.
    void start(const std::string& pollMs = {})
    {
        fakes::SevraProcess::Options o;
        o.program = VELMORA_APP_DIR "/backends/sevralib/sevra";
        o.linkPort = rig.gui.port();
        o.discovery = rig.targets();
        o.bindIp = rig.local.ip();
        o.pollMs = pollMs;
        sevra = std::make_unique<fakes::SevraProcess>(o);
        ASSERT_TRUE(sevra->started());
        ASSERT_TRUE(rig.waitLinks()) << sevra->output() << sevra->errors();
    }

    void searchBoth()
    {
        rig.useIp(rig.link508);
        rig.useIp(rig.link61);
        rig.search(rig.link508, "TQ508RW");
        rig.search(rig.link61, "TQ61W");
    }

    // The device's messages from its header on: header (and Online 1), then its report.
    void expectReport(const FakeTqUnit& u, const std::vector<int>& report)
    {
        const auto all = rig.of(u);
        const std::size_t lead = u.model() == Model::TQ61W ? 2 : 1;
        ASSERT_GE(all.size(), lead + report.size());
        EXPECT_EQ(fidOf(all[0]), 39);
        const auto head = rtmsg::parsePhyHeader(all[0]);
        EXPECT_FALSE(head->vir);
        EXPECT_EQ(head->ic, 1);
        EXPECT_EQ(head->oc, u.model() == Model::TQ61W ? 2 : 1);
        EXPECT_EQ(head->pid, 2); // the fake's default file is "02_Live"
        EXPECT_EQ(head->name, u.name());
        EXPECT_EQ(head->composeAddr(), SevraRig::path(u));
        if (u.model() == Model::TQ61W) {
            EXPECT_EQ(fidOf(all[1]), 3);
            EXPECT_EQ(all[1].value("st", -1), 1);
        }
        const std::vector<json> body(all.begin() + static_cast<long>(lead),
                                     all.begin() + static_cast<long>(lead + report.size()));
        EXPECT_EQ(fidsOf(body), report);
        EXPECT_EQ(body.back().value("st", -1), 2);

        // The report is one write: nothing of another device sits between its messages.
        const auto& link = rig.gui.messages(rig.linkOf(u));
        const auto first = std::find(link.begin(), link.end(), body.front());
        ASSERT_NE(first, link.end());
        ASSERT_GE(link.end() - first, static_cast<long>(report.size()));
        for (std::size_t i = 0; i < report.size(); ++i)
            EXPECT_EQ(fakes::FakeGuiHub::addressOf(first[static_cast<long>(i)]), SevraRig::path(u));
    }

    SevraRig rig;
    std::unique_ptr<fakes::SevraProcess> sevra;
};

TEST_F(SevraProgramTest, AnnouncesEachModelOnItsOwnLinkAndEndsAfterBothLinksDrop)
{
    start();
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] { return rig.gui.messages(rig.link508).size() >= 2 && rig.gui.messages(rig.link61).size() >= 2; }, 5s));
    rig.gui.pumpFor(200ms);
    for (const auto& [link, model] : {std::pair{rig.link508, "TQ508RW"}, std::pair{rig.link61, "TQ61W"}}) {
        const auto& m = rig.gui.messages(link);
        ASSERT_EQ(m.size(), 2u) << model;
        EXPECT_EQ(fidOf(m[0]), 55);
        EXPECT_EQ(rtmsg::parseBindCfgs(m[0]), (std::vector<std::string>{"Speaker", model}));
        EXPECT_EQ(fidOf(m[1]), 51);
        EXPECT_EQ(rtmsg::parseKeys(m[1]), std::vector<std::string>{model});
    }

    // One link gone: that session ends, the program goes on serving the other link.
    rig.gui.closeLink(rig.link508);
    ASSERT_TRUE(sevra->waitOutput("508box stop2...", 5s)) << sevra->output();
    EXPECT_TRUE(sevra->running());
    EXPECT_FALSE(rig.gui.peerClosed(rig.link61));
    EXPECT_EQ(sevra->output().find("AppMain Close ports"), std::string::npos);

    rig.gui.closeLink(rig.link61);
    const auto status = sevra->waitExit(10s);
    ASSERT_TRUE(status) << sevra->output();
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string out = sevra->output();
    const std::size_t ports = out.find("AppMain Close ports...\n");
    ASSERT_NE(ports, std::string::npos) << out;
    const std::string tail = "App Close...";
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
    EXPECT_LT(ports, out.size() - tail.size());
}

TEST_F(SevraProgramTest, SearchReportsEveryUsableUnitWithAllItsParameters)
{
    auto& a508 = rig.addUnit(Model::TQ508RW, "TQ508RW front");
    auto& b508 = rig.addUnit(Model::TQ508RW, "TQ508RW rear");
    auto& a61 = rig.addUnit(Model::TQ61W, "61 left");
    auto& b61 = rig.addUnit(Model::TQ61W, "61 right");
    // Both answer the discovery request but never complete their parameter fetch.
    auto& mute508 = rig.addUnit(Model::TQ508RW, "TQ508RW mute");
    mute508.setRule("getConfigNameArr", SevraRig::silent());
    auto& mute61 = rig.addUnit(Model::TQ61W, "61 mute");
    mute61.setRule("getConfigNameArr", SevraRig::silent());
    start();
    searchBoth();

    ASSERT_TRUE(rig.waitReported({&a508, &b508, &a61, &b61}, 30s)) << sevra->output();
    expectReport(a508, kTq508Report);
    expectReport(b508, kTq508Report);
    expectReport(a61, tq61wReport());
    expectReport(b61, tq61wReport());

    // Values of the fake's model come through, filters with their bypass flag set as type 0.
    const auto gains = rig.of(a508, RtFid::Gain);
    ASSERT_EQ(gains.size(), 2u);
    EXPECT_FLOAT_EQ(rtmsg::parseGain(gains[0]), -6.0f);
    EXPECT_FLOAT_EQ(rtmsg::parseGain(gains[1]), 3.5f);
    const auto lpf = rig.of(a508, RtFid::Lpf);
    ASSERT_EQ(lpf.size(), 2u);
    EXPECT_EQ(rtmsg::parseHlpf(lpf[0]).type, 0); // input low-pass bypassed
    const auto hpf = rig.of(a508, RtFid::Hpf);
    ASSERT_EQ(hpf.size(), 2u);
    EXPECT_EQ(rtmsg::parseHlpf(hpf[1]).type, 0); // output high-pass bypassed
    EXPECT_EQ(dtTexts(rig.of(a508, RtFid::Bypass)), (std::vector<std::string>{"1+15", "0+15", "1+14", "1+20", "0+21"}));
    const auto presets = rtmsg::parsePresetList(rig.of(a61, RtFid::PresetList).at(0));
    ASSERT_EQ(presets.size(), 20u);
    EXPECT_EQ(presets[0], "Main");
    EXPECT_EQ(presets[1], "Live");

    // Each unit's stream and route, under the default address, naming the unit as receiver.
    auto routedTo = [&](const FakeTqUnit& u) {
        int n = 0;
        for (const auto& m : rig.gui.messages(rig.linkOf(u), 42))
            n += rtmsg::parseAES67Route(m).recv_addr == SevraRig::path(u) ? 1 : 0;
        return n;
    };
    // They follow the report as writes of their own.
    ASSERT_TRUE(rig.gui.waitUntil([&] { return routedTo(a508) > 0 && routedTo(a61) > 0; }, 5s));
    for (const auto* u : {&a508, &a61}) {
        int routes = 0;
        for (const auto& m : rig.gui.messages(rig.linkOf(*u), 42)) {
            const auto r = rtmsg::parseAES67Route(m);
            if (r.recv_addr != SevraRig::path(*u))
                continue;
            ++routes;
            EXPECT_EQ(fakes::FakeGuiHub::addressOf(m), "ty1/ty2/1234");
            EXPECT_TRUE(r.is_route);
            EXPECT_EQ(r.s_ch, 2);
            EXPECT_EQ(r.r_ch, 2);
            EXPECT_EQ(r.stream->aes67DevIp, "192.168.1.5");
        }
        EXPECT_EQ(routes, 1) << u->name();
    }
    // The TQ61W asks for its receive entries on the port its discovery reply announced.
    const auto mcast = a61.requests("getAllMcastRx");
    ASSERT_FALSE(mcast.empty());
    EXPECT_EQ(mcast[0].port, a61.routingPort());

    // The usable units are polled (the TQ61W ones once the probe gave up on the silent unit); the
    // two that never completed are neither reported nor polled.
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] { return !rig.of(mute508, RtFid::PhyHeader).empty() && !rig.of(mute61, RtFid::PhyHeader).empty(); }, 10s));
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] {
            for (const auto* u : {&a508, &b508, &a61, &b61})
                if (rig.of(*u, RtFid::Voltage).empty())
                    return false;
            return true;
        },
        15s));
    rig.gui.pumpFor(700ms);
    for (const auto* u : {&mute508, &mute61}) {
        EXPECT_FALSE(rig.reported(*u)) << u->name();
        EXPECT_TRUE(rig.of(*u, RtFid::Voltage).empty()) << u->name();
        EXPECT_EQ(u->count("getVolumeDb"), 0u) << u->name();
    }
}

TEST_F(SevraProgramTest, ASecondSearchRequestWhileOneIsQueuedStartsNoSecondSearch)
{
    auto& unit = rig.addUnit(Model::TQ508RW);
    start();
    rig.useIp(rig.link508);
    // Both requests arrive in one read, before the first search has even begun.
    ASSERT_TRUE(rig.gui.send(rig.link508, rtmsg::buildNetSearch(RtHeader(), "TQ508RW") +
                                              rtmsg::buildNetSearch(RtHeader(), "TQ508RW")));
    ASSERT_TRUE(rig.waitReported({&unit}));
    rig.gui.pumpFor(300ms);
    EXPECT_EQ(unit.count("whoIsVantris"), 1u);

    // Once it is done, a new search runs; the unit is known and reported no second time.
    rig.search(rig.link508, "TQ508RW");
    ASSERT_TRUE(unit.waitForCount("whoIsVantris", 2, 5s));
    rig.gui.pumpFor(1500ms); // the collection window and the walk
    EXPECT_EQ(rig.of(unit, RtFid::PhyHeader).size(), 1u);
    EXPECT_EQ(unit.count("getDefaultFile"), 1u);
}

TEST_F(SevraProgramTest, SilentUnitsTimeOutAfterThirtyOneMissesAndGetNothingMore)
{
    auto& gone508 = rig.addUnit(Model::TQ508RW, "TQ508RW gone");
    auto& gone61 = rig.addUnit(Model::TQ61W, "61 gone");
    auto& stays61 = rig.addUnit(Model::TQ61W, "61 stays");
    // Short polls: the 31 misses take a few seconds, not fourteen.
    start("60,30");
    searchBoth();
    ASSERT_TRUE(rig.waitReported({&gone508, &gone61, &stays61}));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !rig.of(gone61, RtFid::Voltage).empty(); }, 5s));

    const std::size_t before508 = gone508.count("getVolumeDb");
    const std::size_t before61 = gone61.count("getVolumeDb");
    gone508.setRule("getVolumeDb", SevraRig::silent());
    gone61.setRule("getVolumeDb", SevraRig::silent());
    // A poll already answered may still be in flight when the rule changes: count from there.
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] {
            return !rig.of(gone508, RtFid::HeartBeatTimeout).empty() &&
                   !rig.of(gone61, RtFid::HeartBeatTimeout).empty();
        },
        30s))
        << sevra->output();
    const std::size_t polls508 = gone508.count("getVolumeDb") - before508;
    const std::size_t polls61 = gone61.count("getVolumeDb") - before61;
    EXPECT_GE(polls508, 31u);
    EXPECT_LE(polls508, 32u);
    EXPECT_GE(polls61, 31u);
    EXPECT_LE(polls61, 32u);

    // Nothing more goes to the lost units while the remaining one is still polled.
    const std::size_t after508 = gone508.requests().size();
    const std::size_t after61 = gone61.requests().size();
    const std::size_t seen = rig.of(stays61, RtFid::Voltage).size();
    ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.of(stays61, RtFid::Voltage).size() >= seen + 5; }, 5s));
    EXPECT_EQ(gone508.requests().size(), after508);
    EXPECT_EQ(gone61.requests().size(), after61);
    EXPECT_EQ(rig.of(gone508, RtFid::HeartBeatTimeout).size(), 1u);

    // 30 warnings with rising counts, then the timeout; the TQ508RW port had no device left.
    const std::string log508 = sevra->log("508rw.Log");
    const std::string log61 = sevra->log("61w.Log");
    for (int n = 1; n <= 30; ++n) {
        EXPECT_NE(log508.find("[TQ508RW gone] HBTx(MAX:30 / " + std::to_string(n) + "\n"), std::string::npos) << n;
        EXPECT_NE(log61.find("[61 gone] HBTx(Max:30 / " + std::to_string(n) + ")"), std::string::npos) << n;
    }
    EXPECT_EQ(log61.find("HBTx(Max:30 / 31)"), std::string::npos);
    EXPECT_NE(log508.find("TQ508RW gone volatge timeout!!!"), std::string::npos);
    EXPECT_NE(log61.find("61 gone volatge timeout!!!"), std::string::npos);
    EXPECT_NE(log508.find(rig.local.ip() + ":58888. No dev in bus. remove!!!"), std::string::npos);
    EXPECT_EQ(log61.find("No dev in bus"), std::string::npos);
    // The lost TQ61W unit's TCP connection goes too (a link-side port has key 127.0.0.1:<port>).
    ASSERT_TRUE(fakes::pollUntil(
        [&] { return sevra->errors().find("=======> End Remove port. 127.0.0.1:") != std::string::npos; }, 5s))
        << sevra->errors();
}

TEST_F(SevraProgramTest, ADevicePortAnotherProgramHoldsIsAnErrorNeverAShare)
{
    auto& u508 = rig.addUnit(Model::TQ508RW, "TQ508RW squatted");
    auto& u61 = rig.addUnit(Model::TQ61W, "61 squatted");
    start();
    const std::string ip = rig.local.ip();
    {
        PortSquatter squatter(ip, {58888, 59999});
        ASSERT_EQ(squatter.bindErrors(), (std::vector<int>{0, 0}));
        searchBoth();
        const std::string line = "Create NetPort Failed. bind: Address already in use (" + ip + ":";
        ASSERT_TRUE(fakes::pollUntil(
            [&] {
                return sevra->log("508rw.Log").find(line + "58888)") != std::string::npos &&
                       sevra->log("61w.Log").find(line + "59999)") != std::string::npos;
            },
            5s))
            << sevra->output();
        // The program's console, which the GUI keeps as the backend's console log, says so too.
        EXPECT_NE(sevra->output().find(line + "58888)"), std::string::npos) << sevra->output();
        EXPECT_NE(sevra->output().find(line + "59999)"), std::string::npos);
        rig.gui.pumpFor(300ms);
        EXPECT_EQ(u508.count("whoIsVantris"), 0u);
        EXPECT_EQ(u61.count("whoIsVantris"), 0u);
    }

    // The other program gone, the next search binds both ports and finds both units.
    searchBoth();
    ASSERT_TRUE(rig.waitReported({&u508, &u61})) << sevra->output();
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] { return !rig.of(u508, RtFid::Voltage).empty() && !rig.of(u61, RtFid::Voltage).empty(); }, 5s));

    // Now sevra holds them: a program binding beside it is refused and takes no reply away.
    PortSquatter late(ip, {58888, 59999});
    EXPECT_EQ(late.bindErrors(), (std::vector<int>{EADDRINUSE, EADDRINUSE}));
    const std::size_t seen508 = rig.of(u508, RtFid::Voltage).size();
    const std::size_t seen61 = rig.of(u61, RtFid::Voltage).size();
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] {
            return rig.of(u508, RtFid::Voltage).size() >= seen508 + 5 && rig.of(u61, RtFid::Voltage).size() >= seen61 + 5;
        },
        10s));
    EXPECT_TRUE(rig.of(u508, RtFid::HeartBeatTimeout).empty());
    EXPECT_TRUE(rig.of(u61, RtFid::HeartBeatTimeout).empty());
}

TEST_F(SevraProgramTest, ARecallOutsideThePresetListLeavesTheUnitOnlineAndServedBySearches)
{
    auto& u508 = rig.addUnit(Model::TQ508RW, "TQ508RW recall");
    auto& u61 = rig.addUnit(Model::TQ61W, "61 recall");
    start();
    searchBoth();
    ASSERT_TRUE(rig.waitReported({&u508, &u61})) << sevra->output();
    const std::vector<const FakeTqUnit*> both = {&u508, &u61};
    // Below the first preset, past the last of the 20, and far out.
    for (const auto* u : both)
        for (const int n : {0, 21, -1, 1000})
            ASSERT_TRUE(rig.gui.send(rig.linkOf(*u), rtmsg::buildPresetInvoke(RtHeader(SevraRig::path(*u)), n)));
    ASSERT_TRUE(fakes::pollUntil(
        [&] {
            return sevra->log("508rw.Log").find("preset invoke 1000 refused") != std::string::npos &&
                   sevra->log("61w.Log").find("preset invoke 1000 refused") != std::string::npos;
        },
        5s))
        << sevra->output();
    const std::size_t voltage508 = rig.of(u508, RtFid::Voltage).size();
    const std::size_t voltage61 = rig.of(u61, RtFid::Voltage).size();
    // Nothing went to the units and nothing came back: the GUI keeps them online.
    rig.gui.pumpFor(300ms);
    for (const auto* u : both) {
        EXPECT_TRUE(rig.of(*u, RtFid::PresetInvokeErr).empty()) << u->name();
        EXPECT_TRUE(rig.of(*u, RtFid::PresetInvokeSucc).empty()) << u->name();
        EXPECT_EQ(u->count("loadFromFile"), 0u) << u->name();
        const std::string log = sevra->log(u == &u508 ? "508rw.Log" : "61w.Log");
        for (const char* n : {"0", "21", "-1"})
            EXPECT_NE(log.find(std::string("preset invoke ") + n + " refused"), std::string::npos) << u->name() << n;
    }

    // Still online: polled on, and the next search finds each unit as the known, served one.
    searchBoth();
    ASSERT_TRUE(u508.waitForCount("whoIsVantris", 2, 5s));
    ASSERT_TRUE(u61.waitForCount("whoIsVantris", 2, 5s));
    ASSERT_TRUE(rig.gui.waitUntil(
        [&] {
            return rig.of(u508, RtFid::Voltage).size() >= voltage508 + 8 &&
                   rig.of(u61, RtFid::Voltage).size() >= voltage61 + 8;
        },
        10s));
    for (const auto* u : both) {
        EXPECT_EQ(rig.of(*u, RtFid::PhyHeader).size(), 1u) << u->name();
        EXPECT_TRUE(rig.of(*u, RtFid::HeartBeatTimeout).empty()) << u->name();
    }
    // And a listed preset is recalled as ever.
    ASSERT_TRUE(rig.gui.send(rig.link61, rtmsg::buildPresetInvoke(RtHeader(SevraRig::path(u61)), 1)));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return !rig.of(u61, RtFid::PresetInvokeSucc).empty(); }, 20s));
    EXPECT_TRUE(rig.of(u61, RtFid::PresetInvokeErr).empty());
}

TEST_F(SevraProgramTest, MetersOfTwoUnitsNeverMix)
{
    auto& first = rig.addUnit(Model::TQ61W, "61 first");
    auto& second = rig.addUnit(Model::TQ61W, "61 second");
    first.setPortArrays("VolumeDb", {"-inf", "-inf", "-inf", "-inf", "-30", "-inf", "-inf", "-inf"}, {"-75", "-6"});
    second.setPortArrays("VolumeDb", {"-inf", "-inf", "-inf", "-inf", "-10", "-inf", "-inf", "-inf"}, {"-20", "-3"});
    start();
    rig.useIp(rig.link61);
    rig.search(rig.link61, "TQ61W");
    ASSERT_TRUE(rig.waitReported({&first, &second}));
    // Polls run in path order: make `a` the unit polled first in every pass.
    const bool inOrder = SevraRig::path(first) < SevraRig::path(second);
    FakeTqUnit& a = inOrder ? first : second;
    FakeTqUnit& b = inOrder ? second : first;
    const std::vector<std::string> aMeters = inOrder ? std::vector<std::string>{"0/0/226/0", "1/0/196/0", "1/1/250/0"}
                                                     : std::vector<std::string>{"0/0/246/0", "1/0/236/0", "1/1/253/0"};
    const std::vector<std::string> bMeters = inOrder ? std::vector<std::string>{"0/0/246/0", "1/0/236/0", "1/1/253/0"}
                                                     : std::vector<std::string>{"0/0/226/0", "1/0/196/0", "1/1/250/0"};

    ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.of(b, RtFid::Voltage).size() >= 3; }, 5s));
    // a answers too late for its own poll, while b's poll (b answers a little late) still waits.
    a.setRule("getVolumeDb", SevraRig::late(115));
    b.setRule("getVolumeDb", SevraRig::late(40));
    const std::size_t seen = rig.of(b, RtFid::Voltage).size();
    ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.of(b, RtFid::Voltage).size() >= seen + 8; }, 10s));

    for (const auto* u : {&a, &b}) {
        const auto& expected = u == &a ? aMeters : bMeters;
        for (const auto& m : rig.of(*u, RtFid::Voltage))
            EXPECT_EQ(m.at("dt").get<std::vector<std::string>>(), expected) << u->name();
    }
}

TEST_F(SevraProgramTest, WithoutSocketsLeftTheProgramEndsInsteadOfLivingOn)
{
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "the sanitizers' own checks need file descriptors, which this test takes away";
#endif
    // Too few file descriptors for any link: both sessions end at once, and so does the program.
    fakes::SevraProcess::Options o;
    o.program = VELMORA_APP_DIR "/backends/sevralib/sevra";
    o.linkPort = rig.gui.port();
    o.bindIp = rig.local.ip();
    o.maxOpenFiles = 4; // 0 to 2 and one for the loader
    fakes::SevraProcess p(o);
    const auto status = p.waitExit(10s);
    ASSERT_TRUE(status) << p.output() << p.errors();
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_NE(p.output().find("TQ508rwBox has no link to the GUI"), std::string::npos) << p.output();
    EXPECT_NE(p.output().find("TQ61wBox has no link to the GUI"), std::string::npos);
    EXPECT_NE(p.output().find("App Close..."), std::string::npos);
    EXPECT_EQ(rig.gui.linkCount(), 0u);
}

TEST_F(SevraProgramTest, BadSettingsAreInTheSessionLogsAndTheGuisCloseIsNoError)
{
    fakes::SevraProcess::Options o;
    o.program = VELMORA_APP_DIR "/backends/sevralib/sevra";
    o.linkPort = rig.gui.port();
    o.discovery = {"127.0.0.9:x"};
    o.bindIp = rig.local.ip();
    fakes::SevraProcess p(o);
    ASSERT_TRUE(rig.waitLinks()) << p.output() << p.errors();
    // The GUI ends both links, as it does when it closes.
    rig.gui.closeLink(rig.link508);
    rig.gui.closeLink(rig.link61);
    ASSERT_TRUE(p.waitExit(10s)) << p.output();
    for (const char* name : {"508rw.Log", "61w.Log"}) {
        const std::string log = p.log(name);
        EXPECT_NE(log.find("[WARN]"), std::string::npos) << name;
        EXPECT_NE(log.find("VELMORA_TQ_DISCOVERY=\"127.0.0.9:x\" ignored: "), std::string::npos) << name << log;
        EXPECT_NE(log.find("RT link closed by the GUI.End of file"), std::string::npos) << name << log;
        EXPECT_EQ(log.find("ERROR"), std::string::npos) << name << log;
    }
}

TEST_F(SevraProgramTest, AFloodFromAStrangerLosesNoUnitAndLeavesMemoryFlat)
{
    auto& u508 = rig.addUnit(Model::TQ508RW, "TQ508RW flooded");
    auto& u61 = rig.addUnit(Model::TQ61W, "61 flooded");
    // Short polls: a starved wait would lose both units within three seconds.
    start("60,30");
    const long rssBefore = residentKiB(sevra->pid());
    // About 7,000 datagrams a second at both session ports, through a search and the polling.
    StrangerFlood flood(rig.local.ip(), {58888, 59999}, 7000, 30s);
    ASSERT_TRUE(flood.ready());
    ASSERT_TRUE(fakes::pollUntil([&] { return flood.sent() > 1000; }, 5s));
    searchBoth();
    ASSERT_TRUE(rig.waitReported({&u508, &u61}, 30s)) << sevra->output();
    const std::size_t polls508 = u508.count("getVolumeDb");
    const std::size_t polls61 = u61.count("getVolumeDb");
    const long sentBefore = flood.sent();
    // Long enough for 31 misses three times over, at the short period.
    ASSERT_TRUE(fakes::pollUntil([&] { return flood.sent() > sentBefore + 40000; }, 20s));
    EXPECT_GT(u508.count("getVolumeDb"), polls508 + 50);
    EXPECT_GT(u61.count("getVolumeDb"), polls61 + 50);
    EXPECT_TRUE(rig.of(u508, RtFid::HeartBeatTimeout).empty());
    EXPECT_TRUE(rig.of(u61, RtFid::HeartBeatTimeout).empty());
    const long rssAfter = residentKiB(sevra->pid());
#ifndef VELMORA_SANITIZED
    EXPECT_LT(rssAfter - rssBefore, 32 * 1024) << rssBefore << " KiB -> " << rssAfter << " KiB";
#else
    // The sanitizer's allocator keeps freed blocks in quarantine: memory is measured in the plain build.
    (void)rssBefore;
    (void)rssAfter;
#endif
    EXPECT_NE(sevra->log("61w.Log").find("discovery: "), std::string::npos);
}

TEST_F(SevraProgramTest, GarbageFromAUnitsOwnAddressLeavesItOnlineWithItsOwnMeters)
{
    auto& unit = rig.addUnit(Model::TQ61W, "61 own garbage");
    unit.setPortArrays("VolumeDb", {"-inf", "-inf", "-inf", "-inf", "-30", "-inf", "-inf", "-inf"}, {"-20", "-3"});
    // Short polls: a poll that lost its reply each time would lose the unit within two seconds.
    start("60,30");
    rig.useIp(rig.link61);
    rig.search(rig.link61, "TQ61W");
    ASSERT_TRUE(rig.waitReported({&unit})) << sevra->output();

    // Before every level reply: a level reply with other values from another port of the unit's
    // address, bytes that are no reply and an unfinished reply from the port asked.
    FakeTqUnit::Rule r;
    r.ownAddressFirst = {
        {FakeTqUnit::kRenamePort,
         R"({"inArr":["-6","-6","-6","-6","-6","-6","-6","-6"],"ops":"getVolumeDb","outArr":["-6","-6"]})"},
        {0, "garbage}"},
        {0, R"({"ops":"getVolumeDb","inArr":[)"},
    };
    unit.setRule("getVolumeDb", r);
    // And all the while random datagrams from a free port of the unit's address.
    StrangerFlood flood(rig.local.ip(), {59999}, 1500, 30s, unit.ip());
    ASSERT_TRUE(flood.ready());
    const std::size_t polls = unit.count("getVolumeDb");
    const std::size_t seen = rig.of(unit, RtFid::Voltage).size();
    // Twice the polls that 31 misses in a row would take.
    ASSERT_TRUE(unit.waitForCount("getVolumeDb", polls + 62, 20s));
    ASSERT_TRUE(rig.gui.waitUntil([&] { return rig.of(unit, RtFid::Voltage).size() >= seen + 50; }, 5s));
    EXPECT_TRUE(rig.of(unit, RtFid::HeartBeatTimeout).empty());
    const auto meters = rig.of(unit, RtFid::Voltage);
    for (std::size_t i = seen; i < meters.size(); ++i)
        EXPECT_EQ(meters[i].at("dt").get<std::vector<std::string>>(),
                  (std::vector<std::string>{"0/0/226/0", "1/0/236/0", "1/1/253/0"}))
            << i;
    EXPECT_GT(flood.sent(), 0);
}

TEST_F(SevraProgramTest, AParameterFileSaveOnAFullDiskKeepsTheOldFile)
{
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "mounting the test's own small tmpfs needs root and unshare";
    auto& unit = rig.addUnit(Model::TQ61W, "61 saved");
    // sevra in a mount namespace of its own, with a 64 KiB tmpfs at ./full of its folder.
    fakes::TempFolder wrap("sevra-full-disk");
    const std::string script = wrap.file("sevra-on-a-small-disk");
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nmkdir -p full\nexec /usr/bin/unshare -m --propagation private /bin/sh -c "
               "'mount -t tmpfs -o size=64k velmora-full full && exec \"$0\"' "
            << VELMORA_APP_DIR "/backends/sevralib/sevra\n";
    }
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    fakes::SevraProcess::Options o;
    o.program = script;
    o.linkPort = rig.gui.port();
    o.discovery = rig.targets();
    o.bindIp = rig.local.ip();
    sevra = std::make_unique<fakes::SevraProcess>(o);
    ASSERT_TRUE(rig.waitLinks()) << sevra->output() << sevra->errors();
    const std::string pid = std::to_string(sevra->pid());
    if (fakes::readFile("/proc/" + pid + "/mountinfo").find("velmora-full") == std::string::npos)
        GTEST_SKIP() << "no tmpfs could be mounted here: " << sevra->errors();
    rig.useIp(rig.link61);
    rig.search(rig.link61, "TQ61W");
    ASSERT_TRUE(rig.waitReported({&unit})) << sevra->output();

    // The file as sevra names it, and the same file seen from the test through sevra's root.
    const std::string file = sevra->folder() + "/full/unit.json";
    const std::string seen = "/proc/" + pid + "/root" + file;
    const RtHeader h(SevraRig::path(unit));
    ASSERT_TRUE(rig.gui.send(rig.link61, rtmsg::buildFileSave(h, file)));
    ASSERT_TRUE(fakes::pollUntil([&] { return fakes::readFile(seen).size() == 2709; }, 5s)) << sevra->output();
    const std::string good = fakes::readFile(seen);

    // The disk fills up, then a changed unit is saved over the good file.
    {
        std::FILE* filler = std::fopen(("/proc/" + pid + "/root" + sevra->folder() + "/full/filler").c_str(), "wb");
        ASSERT_NE(filler, nullptr);
        const std::string block(4096, 'f');
        while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
        }
        std::fclose(filler);
    }
    ASSERT_TRUE(rig.gui.send(rig.link61, rtmsg::buildGain(RtHeader(SevraRig::path(unit), 1, false, 1), -7.25f)));
    ASSERT_TRUE(rig.gui.send(rig.link61, rtmsg::buildFileSave(h, file)));
    ASSERT_TRUE(fakes::pollUntil(
        [&] { return sevra->log("61w.Log").find("ExportBin to (" + file + ") failed") != std::string::npos; }, 5s))
        << sevra->log("61w.Log");
    EXPECT_EQ(fakes::readFile(seen), good);
    EXPECT_FALSE(std::filesystem::exists(seen + ".tmp"));
    const std::string log = sevra->log("61w.Log");
    EXPECT_NE(log.find("RT write file failed. " + file + ": No space left on device"), std::string::npos) << log;
    // The program's console, which the GUI keeps, says so too.
    EXPECT_NE(sevra->output().find("ExportBin to (" + file + ") failed"), std::string::npos);

    // Room again: the next save writes the changed image.
    std::filesystem::remove("/proc/" + pid + "/root" + sevra->folder() + "/full/filler");
    ASSERT_TRUE(rig.gui.send(rig.link61, rtmsg::buildFileSave(h, file)));
    ASSERT_TRUE(fakes::pollUntil(
        [&] {
            const std::string now = fakes::readFile(seen);
            return now.size() == 2709 && now != good;
        },
        5s));
}

TEST_F(SevraProgramTest, TheFakeUnitsProgramAnswersASearchOfTheRealSevra)
{
    const std::string program = VELMORA_BINARY_DIR "/tools/fake_tq_units";
    // Two addresses found free, let go, and handed to the program.
    std::string ip61, ip508;
    {
        fakes::LoopbackClaim a({9996, 9995, 7999, 9100});
        fakes::LoopbackClaim b({9996, 9995, 7999, 9100});
        ip61 = a.ip();
        ip508 = b.ip();
    }
    fakes::TempFolder folder("fake-units");
    const std::string out = folder.file("out.txt");
    std::vector<std::string> args = {program,   "--model",   "TQ61W",     "--address",       ip61,
                                     "--name",  "Hall left", "--presets", "01_Show,02_Talk", "--model",
                                     "TQ508RW", "--address", ip508};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&files);
    const bool up = fakes::pollUntil([&] { return fakes::readFile(out).find(ip508) != std::string::npos; }, 10s);

    fakes::SevraProcess::Options o;
    o.program = VELMORA_APP_DIR "/backends/sevralib/sevra";
    o.linkPort = rig.gui.port();
    o.discovery = {ip61 + ":9996", ip508 + ":9996"};
    o.bindIp = rig.local.ip();
    if (up) {
        sevra = std::make_unique<fakes::SevraProcess>(o);
        if (rig.waitLinks())
            searchBoth();
    }
    const auto online = [&](int link, const std::string& path) {
        for (const auto& m : rig.gui.messages(link, fidByte(RtFid::Online), path))
            if (m.value("st", -1) == 2)
                return true;
        return false;
    };
    const bool found = up && rig.gui.waitUntil(
                                 [&] {
                                     return online(rig.link61, "Speaker/TQ61W/FAKE-" + ip61) &&
                                            online(rig.link508, "Speaker/TQ508RW/FAKE-" + ip508);
                                 },
                                 30s);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(up) << fakes::readFile(out);
    EXPECT_TRUE(found) << fakes::readFile(out);
    const auto presets = rig.gui.messages(rig.link61, fidByte(RtFid::PresetList), "Speaker/TQ61W/FAKE-" + ip61);
    ASSERT_FALSE(presets.empty());
    // Preset names travel as byte arrays: "Show", "Talk" from the files 01_Show, 02_Talk.
    EXPECT_EQ(presets.back().at("dt").at(0), json::array({83, 104, 111, 119})) << presets.back().dump();
    EXPECT_EQ(presets.back().at("dt").at(1), json::array({84, 97, 108, 107})) << presets.back().dump();
    // The program shows what the units were asked and ends cleanly on the signal.
    EXPECT_NE(fakes::readFile(out).find(" whoIsVantris"), std::string::npos) << fakes::readFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
