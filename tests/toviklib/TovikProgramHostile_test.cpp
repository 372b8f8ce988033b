// The tovik program against hostile LAN hosts and failing hardware: unsolicited head replies,
// garbage from a unit's own address, floods, a serial port that vanishes, a port another program holds.
#include "tests/toviklib/TovikRig.h"

#include "backends/toviklib/session/lnbox.h"

#include "tests/support/LoopbackClaim.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SocketIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

using Mode = fakes::LnFakeUnit::Mode;

fakes::LnFakeUnit unit(uint32_t id, uint8_t type, const std::string& name)
{
    fakes::LnFakeUnit u;
    u.id = id;
    u.type = type;
    u.name = name;
    u.preset = 3;
    return u;
}

std::size_t countOf(const std::vector<json>& all, int fid, const std::string& address)
{
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const json& m) { return fidOf(m) == fid && addressOf(m) == address; }));
}

// Sends datagrams from its own sockets on a thread of its own until it is destroyed.
class Sender
{
public:
    using Step = std::function<void()>;
    explicit Sender(Step step)
        : m_thread([this, step] {
              while (!m_stop)
                  step();
          })
    {
    }
    ~Sender()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

bool sendTo(int fd, const std::string& bytes, const std::string& ip, uint16_t port)
{
    sockaddr_in to{};
    return fakes::sockio::makeAddr(ip, port, to) &&
           ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) > 0;
}

// tovik serving one real unit on UDP, its meters coming.
struct ServedUnit {
    fakes::LnFakeUnit setup;
    fakes::FakeLnDevice device;
    TovikRig rig;
    std::string address;

    explicit ServedUnit(fakes::LnFakeUnit s) : setup(std::move(s)), device(setup), address(fakes::FakeLnDevice::linkAddressOf(setup)) {}

    bool start()
    {
        TovikRig::Settings settings;
        settings.discovery = {device.target()};
        if (!device.ok() || !rig.start(settings) || !rig.waitFor([](const auto& all) { return all.size() >= 5; }))
            return false;
        rig.useIp(rig.local.ip());
        return rig.waitFor([&](const auto& all) { return countOf(all, 7, address) >= 2; });
    }
    std::size_t meters() const { return countOf(rig.all, 7, address); }
};

} // namespace

// 100 LAN hosts answer every search with a head of their own and never send their state. The real
// unit stays polled while they are tried, and tovik ends promptly once the GUI is gone.
TEST(TovikHostile, UnsolicitedHeadSendersLeaveTheRealUnitPolled)
{
    ServedUnit real(unit(9001, 0x48, "Real one"));
    ASSERT_TRUE(real.start()) << real.rig.log();

    struct Host {
        std::unique_ptr<fakes::LoopbackClaim> claim;
        int fd = -1;
        std::string head;
    };
    std::vector<Host> hosts(100);
    for (std::size_t i = 0; i < hosts.size(); ++i) {
        auto& h = hosts[i];
        h.claim = std::make_unique<fakes::LoopbackClaim>(std::vector<uint16_t>{10086});
        h.fd = fakes::sockio::bindUdp(h.claim->ip(), 10086, SOCK_CLOEXEC);
        ASSERT_GE(h.fd, 0) << i;
        const auto bogus = unit(static_cast<uint32_t>(20000 + i), 0x48, "Bogus");
        h.head = fakes::FakeLnDevice::frame(16, 'r', fakes::FakeLnDevice::headData(bogus), bogus.id);
    }
    const std::string target = real.rig.local.ip();
    {
        // Every host, about every 50 ms: each search window sees all of them.
        Sender flood([&] {
            for (const auto& h : hosts)
                sendTo(h.fd, h.head, target, 10001);
            std::this_thread::sleep_for(50ms);
        });
        ASSERT_TRUE(real.rig.waitFid(39, 2, 30s)) << "the hosts are tried";
        const std::size_t before = real.meters();
        EXPECT_TRUE(real.rig.waitFor([&](const auto&) { return real.meters() >= before + 20; }, 30s))
            << "the real unit is polled while the hosts are tried";
        EXPECT_EQ(countOf(real.rig.all, 59, real.address), 0u) << "and never lost";
        EXPECT_GE(real.rig.withFid(39).size(), 1 + lnbox::kLoadsPerSearch) << "several hosts tried at once";
        // The GUI goes while loads of the hosts wait on the port.
        real.rig.gui.closeClient();
        EXPECT_TRUE(real.rig.tovik->waitExit(10s)) << "tovik outlived the GUI";
    }
    for (auto& h : hosts)
        ::close(h.fd);
    const std::string log = real.rig.log();
    EXPECT_NE(log.find("more devices answered than one search loads"), std::string::npos);
}

// Datagrams from the unit's own address but another port (even well-formed level frames), and bad
// bytes from its own port, are not its answers: it stays online and its meters stay its own.
TEST(TovikHostile, GarbageFromAUnitsOwnAddressLeavesItOnline)
{
    auto setup = unit(9002, 0x26, "Pestered");
    setup.inLevels = {11, 12};
    setup.outLevels = {21, 22, 23, 24, 25, 26};
    ServedUnit served(setup);
    ASSERT_TRUE(served.start()) << served.rig.log();

    auto forged = setup;
    forged.inLevels.fill(50);
    forged.outLevels.fill(50);
    const std::string forgedLevels =
        fakes::FakeLnDevice::frame(17, 'r', fakes::FakeLnDevice::levelsData(forged), setup.id);
    std::string badTail = forgedLevels;
    badTail.back() = '\x00';
    // A frame start that claims 60000 bytes: kept, it would swallow the real answer behind it.
    const std::string swallower("\xF5\x00\x02\x00\x23\x2A\x11r\xEA\x60xx", 12);
    const int otherPort = fakes::sockio::bindUdp(served.device.ip(), 0, SOCK_CLOEXEC);
    ASSERT_GE(otherPort, 0);
    const std::string target = served.rig.local.ip();
    const std::size_t before = served.meters();
    {
        Sender pest([&] {
            sendTo(otherPort, forgedLevels, target, 10001);
            sendTo(otherPort, "junk from another port", target, 10001);
            served.device.sendRaw(badTail, target, 10001);
            served.device.sendRaw(swallower, target, 10001);
            served.device.sendRaw(std::string(40, '\x55'), target, 10001);
            std::this_thread::sleep_for(2ms);
        });
        EXPECT_TRUE(served.rig.waitFor([&](const auto&) { return served.meters() >= before + 20; }, 30s))
            << served.rig.log();
    }
    ::close(otherPort);
    EXPECT_EQ(countOf(served.rig.all, 59, served.address), 0u) << "never lost";
    for (const auto& m : served.rig.all) {
        if (fidOf(m) != 7 || addressOf(m) != served.address)
            continue;
        const auto& dt = m.at("dt");
        ASSERT_EQ(dt.size(), 8u);
        EXPECT_EQ(dt[0], "0/0/11/0");
        EXPECT_EQ(dt[2], "1/0/21/0");
    }
    served.rig.gui.closeClient();
    EXPECT_TRUE(served.rig.tovik->waitExit(10s));
}

// A sender floods the port with big datagrams through several searches: the log stays small.
TEST(TovikHostile, AFloodLeavesTheLogSmall)
{
    ServedUnit served(unit(9003, 0x48, "Flooded"));
    ASSERT_TRUE(served.start()) << served.rig.log();
    fakes::LoopbackClaim flooder;
    const int fd = fakes::sockio::bindUdp(flooder.ip(), 0, SOCK_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::string target = served.rig.local.ip();
    const std::string junk(4000, '\x55');
    const std::size_t logBefore = served.rig.log().size();
    const std::size_t searches = served.device.count(16);
    std::atomic<std::size_t> sent{0};
    {
        // About 2,000 datagrams (8 MB) a second.
        Sender flood([&] {
            for (int i = 0; i < 20; ++i)
                sent += sendTo(fd, junk, target, 10001) ? 1 : 0;
            std::this_thread::sleep_for(10ms);
        });
        ASSERT_TRUE(served.device.waitCount(16, searches + 4, 20s)) << "four searches under the flood";
        const std::size_t metered = served.meters();
        EXPECT_TRUE(served.rig.waitFor([&](const auto&) { return served.meters() >= metered + 5; })) << "still polled";
    }
    ::close(fd);
    const std::size_t grown = served.rig.log().size() - logBefore;
    EXPECT_GT(sent.load(), 1000u);
    EXPECT_LT(grown, 16u * 1024u) << "the log grew by " << grown << " bytes:\n"
                                  << served.rig.log().substr(logBefore, 3000);
    EXPECT_EQ(countOf(served.rig.all, 59, served.address), 0u);
    served.rig.gui.closeClient();
    EXPECT_TRUE(served.rig.tovik->waitExit(10s));
}

// The cable is pulled while a unit loads: the dead port goes with the loss, and the first search
// after the cable is back finds the unit again.
TEST(TovikHostile, ASerialPortThatVanishesDuringALoadIsFoundAgainWhenItReturns)
{
    fakes::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    auto setup = unit(9004, 0x88, "Unplugged");
    setup.mode = Mode::StopAt49; // its load waits for the last preset entry
    const std::string address = fakes::FakeLnDevice::linkAddressOf(setup);
    auto bus = std::make_unique<fakes::FakeLnDevice>(pty.b(), std::vector<fakes::LnFakeUnit>{setup});
    ASSERT_TRUE(bus->ok());
    TovikRig rig;
    TovikRig::Settings s;
    s.serialPorts = {pty.a()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.uartSearch();
    ASSERT_TRUE(bus->waitCount(12, 1, 10s)) << "the load began" << rig.log();
    pty.hangUp();
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countOf(all, 59, address) >= 1; })) << rig.log();
    ASSERT_TRUE(fakes::pollUntil([&] { return rig.log().find("No dev in bus. remove!!!") != std::string::npos; }))
        << rig.log();
    bus.reset();

    ASSERT_TRUE(pty.reopen());
    setup.mode = Mode::Answer;
    fakes::FakeLnDevice back(pty.b(), {setup});
    ASSERT_TRUE(back.ok());
    const std::size_t logged = rig.log().size();
    rig.uartSearch();
    EXPECT_TRUE(rig.waitFor([&](const auto& all) { return countOf(all, 57, address) >= 1; })) << rig.log();
    EXPECT_EQ(rig.log().find("rx failed on Search Head", logged), std::string::npos) << rig.log().substr(logged);
    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}

// A second tovik on the same card: its port 10001 is taken, which it says once, clearly, in its log
// and on its console (the GUI's console log of it), and it never shares the port.
TEST(TovikHostile, APortAnotherProgramHoldsIsAStartUpError)
{
    fakes::FakeLnDevice device(unit(9005, 0x48, "Shared"));
    ASSERT_TRUE(device.ok());
    TovikRig first;
    TovikRig::Settings s;
    s.discovery = {device.target()};
    ASSERT_TRUE(first.start(s));
    ASSERT_TRUE(first.waitFor([](const auto& all) { return all.size() >= 5; }));
    first.useIp(first.local.ip());
    ASSERT_TRUE(device.waitCount(16, 1, 10s)) << "the first one holds the port";

    TovikRig second;
    s.bindIp = first.local.ip();
    ASSERT_TRUE(second.start(s));
    ASSERT_TRUE(second.waitFor([](const auto& all) { return all.size() >= 5; }));
    second.useIp(first.local.ip());
    const std::string said = "Create NetPort Failed. " + first.local.ip() + ":10001 bind: ";
    ASSERT_TRUE(fakes::pollUntil([&] { return second.log().find(said) != std::string::npos; }, 10s)) << second.log();
    // Three more upkeeps of the second one go by (the first one's searches keep the time).
    const std::size_t searches = device.count(16);
    ASSERT_TRUE(device.waitCount(16, searches + 3, 10s));
    const std::string log = second.log();
    const auto at = log.find(said);
    EXPECT_NE(log.find("another program holds the port", at), std::string::npos) << log;
    EXPECT_EQ(log.find(said, at + 1), std::string::npos) << "said once";
    EXPECT_NE(second.tovik->output().find(said), std::string::npos) << "on its console too";
    second.gui.closeClient();
    EXPECT_TRUE(second.tovik->waitExit(10s));
    first.gui.closeClient();
    EXPECT_TRUE(first.tovik->waitExit(10s));
}
