// The tovik program loading and polling devices: parameters, preset list, meters and lost devices.
#include "tests/toviklib/TovikRig.h"

#include "tests/support/LoopbackClaim.h"
#include "tests/support/PtyPair.h"
#include "tests/support/SocketIo.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

using Mode = fakes::LnFakeUnit::Mode;


// Builds the description a fake device answers from. Tests take a copy and change levels, flags or
// mode before passing it to FakeLnDevice; whatever is not set here keeps the default of
// LnFakeUnit.
fakes::LnFakeUnit unit(uint32_t id, uint8_t type, const std::string& name)
{
    fakes::LnFakeUnit u;
    u.id = id;
    u.type = type;
    u.name = name;
    u.preset = 4;
    return u;
}

// Copies one device's messages out in arrival order. expectLoaded relies on that order to address
// them by position, and the copy stays as it is while rig.all goes on growing.
std::vector<json> of(const std::vector<json>& all, const std::string& address)
{
    std::vector<json> out;
    for (const auto& m : all)
        if (addressOf(m) == address)
            out.push_back(m);
    return out;
}

std::size_t countFid(const std::vector<json>& list, int fid)
{
    return static_cast<std::size_t>(
        std::count_if(list.begin(), list.end(), [&](const json& m) { return fidOf(m) == fid; }));
}

// Online 1, every parameter, the preset list, PresetInvokeSucc: the load of one device.
void expectLoaded(const std::vector<json>& all, const std::string& address, std::size_t parameters)
{
    // The positions checked below are counted from the first message the address ever had, so this
    // fits a device's first load and not a reload. A failed ASSERT leaves this helper alone; the
    // calling test carries on after it.
    const auto list = of(all, address);
    // The 3 are the Online message, the preset list and PresetInvokeSucc. With 204 parameters that
    // makes at least 207 messages: index 0 is Online, 1 to 204 are parameters, 205 is the list and
    // 206 is code 57. Later meters may follow, hence no exact size.
    ASSERT_GE(list.size(), parameters + 3) << address;
    EXPECT_EQ(fidOf(list[0]), 3);
    EXPECT_EQ(list[0].value("st", -1), 1);
    EXPECT_EQ(list[0].value("reas", -1), 0);
    // This rules out a preset list that arrives early; it does not check which code each parameter
    // message carries. Together with the check for 31 right behind the loop it fixes the number of
    // messages before the list.
    for (std::size_t i = 1; i <= parameters; ++i)
        ASSERT_NE(fidOf(list[i]), 31) << address << ": preset list before parameter " << i;
    EXPECT_EQ(fidOf(list[parameters + 1]), 31);
    EXPECT_EQ(rtmsg::parsePresetList(list[parameters + 1]).size(), 50u);
    EXPECT_EQ(fidOf(list[parameters + 2]), 57);
}

// The levels of each Voltage text "<out>/<channel>/<level>/<flag>".
std::vector<int> levelsOf(const json& voltage)
{
    std::vector<int> out;
    for (const auto& t : voltage.at("dt")) {
        const std::string s = t.get<std::string>();
        // For "1/7/66/1" the slashes are at 1, 3 and 6, so the level is the 2 characters from
        // position 4: 66.
        const auto a = s.find('/'), b = s.find('/', a + 1), c = s.find('/', b + 1);
        out.push_back(std::stoi(s.substr(b + 1, c - b - 1)));
    }
    return out;
}

// Codes in order with runs folded, for the test's output.
void printSequence(const TovikRig& rig, const std::vector<std::string>& addresses)
{
    std::printf("Sequence received from tovik:\n");
    int last = -1;
    std::string lastAddress;
    int run = 0;
    // Prints the run collected so far. Before the first message run is 0, so the first call prints
    // nothing instead of the placeholder code -1.
    auto flush = [&] {
        if (run > 0)
            std::printf("  code %d x%d  %s\n", last, run, lastAddress.c_str());
    };
    for (const auto& m : rig.all) {
        std::string a = addressOf(m);
        // A header is shown with the device address composed from its contents, so that two
        // devices' headers do not fold into one run.
        if (fidOf(m) == 39)
            a = "PhyHeader " + rtmsg::parsePhyHeader(m)->composeAddr();
        // A run needs the same code and the same address. Meters of two devices that alternate
        // therefore print as many runs of 1, which keeps the interleaving visible.
        if (fidOf(m) == last && a == lastAddress) {
            ++run;
            continue;
        }
        flush();
        last = fidOf(m);
        lastAddress = a;
        run = 1;
    }
    // The last run has no change of code behind it to print it, so it is flushed here.
    flush();
    (void)addresses;
    std::fflush(stdout);
}

} // namespace

// Done when: one LN57 on UDP and one LN93 on a pty are loaded, metered, and the silenced one is lost.
TEST(TovikProgram, LoadsAndMetersAUdpAndASerialDeviceAndReportsTheSilencedOneLost)
{
    // The values are picked for the checks below: 90 and 200 lie above the cap of 66, and 0x81
    // sets bits 0 and 7, so the first and last outputs carry flag 1.
    auto spec57 = unit(5701, 0x48, "Net LN57");
    spec57.inLevels = {10, 90, 30, 40};
    spec57.outLevels = {1, 2, 3, 4, 5, 6, 7, 200};
    spec57.outFlags = 0x81;
    fakes::FakeLnDevice ln57(spec57);
    fakes::PtyPair pty;
    ASSERT_TRUE(ln57.ok() && pty.ready());
    const auto spec93 = unit(9301, 0x88, "Serial LN93");
    fakes::FakeLnDevice ln93(pty.b(), {spec93});

    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {ln57.target()};
    s.serialPorts = {pty.a()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    rig.uartSearch();
    const std::string a57 = fakes::FakeLnDevice::linkAddressOf(spec57), a93 = fakes::FakeLnDevice::linkAddressOf(spec93);
    // Four meters from both devices put the whole load sequence behind them, so expectLoaded can
    // read it from rig.all without waiting again.
    ASSERT_TRUE(rig.waitFor([&](const auto& all) {
        return countFid(of(all, a57), 7) >= 4 && countFid(of(all, a93), 7) >= 4;
    })) << rig.log();
    ASSERT_EQ(rig.withFid(39).size(), 2u);
    // 13 parameters per input and 19 per output: 4 * 13 + 8 * 19 = 204 here, and 8 * 13 + 8 * 19 =
    // 256 for the LN93 with its 8 inputs.
    expectLoaded(rig.all, a57, 4 * 13 + 8 * 19);
    expectLoaded(rig.all, a93, 8 * 13 + 8 * 19);

    const auto meters57 = of(rig.all, a57);
    // The wait above has already counted code 7 messages for this address, so find_if cannot
    // return end() here.
    const auto voltage = *std::find_if(meters57.begin(), meters57.end(), [](const json& m) { return fidOf(m) == 7; });
    ASSERT_EQ(voltage.at("dt").size(), 12u) << "4 inputs then 8 outputs";
    EXPECT_EQ(voltage.at("dt")[0], "0/0/10/0");
    EXPECT_EQ(voltage.at("dt")[1], "0/1/66/0") << "levels are capped at 66";
    // Outputs come behind the 4 inputs, so output n sits at index 4 + n: output 0 at 4 and output
    // 7 at 11, the two whose flag bits are set.
    EXPECT_EQ(voltage.at("dt")[4], "1/0/1/1");
    EXPECT_EQ(voltage.at("dt")[11], "1/7/66/1");

    // The link sees meters about every 300 ms, not every tick.
    std::vector<std::chrono::steady_clock::time_point> polls;
    for (const auto& r : ln57.requests())
        if (r.cmd == 17)
            polls.push_back(r.at);
    // Guards front() and back() on an empty list and the unsigned size() - 1 in the next check,
    // which would wrap at 0.
    ASSERT_GE(polls.size(), 4u);
    // Bounds the average gap, not each single one: 4 polls must span at least 3 * 250 = 750 ms.
    // Two polls close together pass if the others make up for it.
    EXPECT_GE(polls.back() - polls.front(), (polls.size() - 1) * 250ms);

    // Silenced: one HeartBeatTimeout, the pty (its last device) closed, no more polls.
    ln93.setMode(spec93.id, Mode::Silent);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, a93), 59) >= 1; })) << rig.log();
    ASSERT_TRUE(fakes::pollUntil([&] { return rig.log().find("No dev in bus. remove!!!") != std::string::npos; }));
    // Taken after the port's removal shows in the log. Taken earlier, a request still under way
    // could raise the count and look like a poll of a lost device.
    const std::size_t polled = ln93.count(17);
    const std::size_t metered57 = countFid(of(rig.all, a57), 7);
    // The network device serves as the clock: 8 more of its meters show that tovik kept polling
    // for a while, so an unchanged count on the LN93 means something.
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, a57), 7) >= metered57 + 8; }));
    EXPECT_EQ(ln93.count(17), polled) << "a lost device is not polled";
    EXPECT_EQ(countFid(of(rig.all, a93), 59), 1u);
    const std::string log = rig.log();
    EXPECT_NE(log.find("[" + a93 + "] delete in HBList"), std::string::npos);
    // The spelling "volatge" is the program's own log text and has to match it letter for letter.
    // The "-1" behind the name is the unit's number.
    EXPECT_NE(log.find("Serial LN93-1 volatge timeout!!!"), std::string::npos);
    EXPECT_NE(log.find(pty.a() + ". No dev in bus. remove!!!"), std::string::npos);
    printSequence(rig, {a57, a93});

    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}

TEST(TovikProgram, MetersOfTwoNetworkDevicesNeverMix)
{
    // The devices report constant levels, 10 and 20, and the stray frames below carry 50. One
    // foreign value in a meter is then enough to show whose frame it came from.
    auto specA = unit(11, 0x26, "Meter A");
    specA.inLevels.fill(10);
    specA.outLevels.fill(10);
    auto specB = unit(12, 0x26, "Meter B");
    specB.inLevels.fill(20);
    specB.outLevels.fill(20);
    fakes::FakeLnDevice a(specA), b(specB);
    ASSERT_TRUE(a.ok() && b.ok());
    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {a.target(), b.target()};
    s.volMs = 50;
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    const std::string addrA = fakes::FakeLnDevice::linkAddressOf(specA), addrB = fakes::FakeLnDevice::linkAddressOf(specB);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) {
        return countFid(of(all, addrA), 7) >= 3 && countFid(of(all, addrB), 7) >= 3;
    })) << rig.log();

    // Stray level frames on the shared UDP port, as a device answering late sends them: A's id
    // from B's address and B's id from A's address, so neither the id nor the sender alone matches.
    const int fromB = fakes::sockio::bindUdp(b.ip(), 0, SOCK_CLOEXEC);
    // Port 0 lets the kernel choose a free port, so these sockets share the devices' addresses
    // without colliding with the sockets the devices answer from.
    const int fromA = fakes::sockio::bindUdp(a.ip(), 0, SOCK_CLOEXEC);
    ASSERT_GE(fromA, 0);
    ASSERT_GE(fromB, 0);
    sockaddr_in to{};
    ASSERT_TRUE(fakes::sockio::makeAddr(rig.local.ip(), 10001, to));
    // One set of levels serves both frames because A and B have the same type and so the same
    // number of channels; the id handed to frame() is what tells asA from asB.
    auto stray = specA;
    stray.inLevels.fill(50);
    stray.outLevels.fill(50);
    const std::string asA = fakes::FakeLnDevice::frame(17, 'r', fakes::FakeLnDevice::levelsData(stray), specA.id);
    const std::string asB = fakes::FakeLnDevice::frame(17, 'r', fakes::FakeLnDevice::levelsData(stray), specB.id);
    const std::size_t meteredA = countFid(of(rig.all, addrA), 7), meteredB = countFid(of(rig.all, addrB), 7);
    // The predicate sends as well as checks: each evaluation puts another pair of stray frames on
    // the port, so they keep coming between real answers until both devices have 20 more meters.
    ASSERT_TRUE(rig.waitFor([&](const auto& all) {
        ::sendto(fromB, asA.data(), asA.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::sendto(fromA, asB.data(), asB.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        return countFid(of(all, addrA), 7) >= meteredA + 20 && countFid(of(all, addrB), 7) >= meteredB + 20;
    })) << rig.log();
    ::close(fromA);
    ::close(fromB);
    for (const auto& [address, level] : {std::pair{addrA, 10}, std::pair{addrB, 20}}) {
        for (const auto& m : of(rig.all, address)) {
            if (fidOf(m) == 7) {
                // Type 0x26 has 2 inputs and 6 outputs, hence 8 equal levels. Meters from before
                // the stray frames are checked too.
                EXPECT_EQ(levelsOf(m), std::vector<int>(8, level)) << address;
            }
        }
    }
    EXPECT_EQ(rig.withFid(59).size(), 0u) << "nobody is lost for the stray frames";
    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}

TEST(TovikProgram, LosingOneOfTwoDevicesOnABusKeepsThePortForTheOther)
{
    fakes::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    const auto first = unit(21, 0x48, "Bus first"), second = unit(22, 0x26, "Bus second");
    fakes::FakeLnDevice bus(pty.b(), {first, second});
    TovikRig rig;
    TovikRig::Settings s;
    s.serialPorts = {pty.a()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.uartSearch();
    const std::string a1 = fakes::FakeLnDevice::linkAddressOf(first), a2 = fakes::FakeLnDevice::linkAddressOf(second);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) {
        return countFid(of(all, a1), 7) >= 2 && countFid(of(all, a2), 7) >= 2;
    })) << rig.log();
    bus.setMode(second.id, Mode::Silent);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, a2), 59) >= 1; })) << rig.log();
    // Counted after the loss was reported, so the 3 further meters must come from polls that
    // outlived it. Had the loss closed the bus, the wait would time out.
    const std::size_t metered = countFid(of(rig.all, a1), 7);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, a1), 7) >= metered + 3; }))
        << "the other device on the bus is still polled";
    // This line is logged when a port loses its last device, so it must be absent while the first
    // unit still answers.
    EXPECT_EQ(rig.log().find("No dev in bus"), std::string::npos);
    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}

TEST(TovikProgram, DeviceLostOnAPtyAndFoundOnTheNetworkIsReloadedThere)
{
    fakes::PtyPair pty;
    ASSERT_TRUE(pty.ready());
    const auto lnUnit = unit(31, 0x48, "Wanderer");
    fakes::FakeLnDevice serial(pty.b(), {lnUnit});
    // The same unit, with the same id and link address, sits on both the pty and the network. The
    // network copy starts silent so that the serial one is found first.
    auto quiet = lnUnit;
    quiet.mode = Mode::Silent;
    fakes::FakeLnDevice network(quiet);
    ASSERT_TRUE(network.ok());
    TovikRig rig;
    TovikRig::Settings s;
    s.serialPorts = {pty.a()};
    s.discovery = {network.target()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    rig.uartSearch();
    const std::string address = fakes::FakeLnDevice::linkAddressOf(lnUnit);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, address), 7) >= 2; })) << rig.log();

    serial.setMode(lnUnit.id, Mode::Silent);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, address), 59) >= 1; })) << rig.log();
    // The network copy may answer once the loss has been reported, not before. That order makes
    // the second load a reload of a lost device and not a second answer from one still online.
    network.setMode(lnUnit.id, Mode::Answer);
    // The first code 57 came from the serial load, so a count of 2 means that a second load has
    // finished.
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, address), 57) >= 2; })) << rig.log();
    ASSERT_TRUE(network.waitCount(17, 2, 5s)) << "polled over UDP now";
    EXPECT_EQ(network.count(12), 1u) << "reloaded through the network port";
    EXPECT_EQ(rig.withFid(39).size(), 1u) << "a known device: no second header";
    EXPECT_EQ(countFid(of(rig.all, address), 3), 2u) << "Online 1 for each load";
    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}

TEST(TovikProgram, ALoadHoldsNoPollsBackAndASilentDeviceNeverQueuesTwo)
{
    auto fast = unit(41, 0x26, "Polled");
    auto slow = unit(42, 0x26, "Slow load");
    slow.mode = Mode::StopAt49; // its load waits the whole 5 s time-out on the shared UDP port
    // The search loads devices in address-text order: the slow one first, so the polled one's
    // load and its polls all fall inside the slow one's load.
    fakes::LoopbackClaim first({10086}), second({10086});
    const bool inOrder = first.ip() < second.ip();
    fakes::FakeLnDevice b(slow, inOrder ? first.ip() : second.ip());
    fakes::FakeLnDevice a(fast, inOrder ? second.ip() : first.ip());
    ASSERT_TRUE(a.ok() && b.ok());
    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {a.target(), b.target()};
    s.volMs = 0; // a level poll on every tick
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    const std::string addrA = fakes::FakeLnDevice::linkAddressOf(fast), addrB = fakes::FakeLnDevice::linkAddressOf(slow);
    // The slow unit never completes its load and is reported lost. The 15 s leave room for the
    // search and the 5 s time-out.
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, addrB), 59) >= 1; }, 15s)) << rig.log();
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, addrA), 7) >= 3; })) << rig.log();

    // The slow load went on beside the polls of the served device instead of holding the port.
    const auto loads = b.requests();
    // Request 12 marks the start of the slow unit's load, and its time stamp opens the window in
    // which the other device's polls are counted.
    const auto load = std::find_if(loads.begin(), loads.end(), [](const auto& r) { return r.cmd == 12; });
    ASSERT_NE(load, loads.end());
    // The window ends 100 ms short of the 5 s time-out, so polls sent after the slow load gave up
    // do not count as sent beside it.
    std::size_t during = 0;
    for (const auto& r : a.requests())
        if (r.cmd == 17 && r.at > load->at && r.at < load->at + 4900ms)
            ++during;
    EXPECT_GE(during, 10u) << "the served device is polled while the other one loads";
    EXPECT_GE(countFid(of(rig.all, addrA), 57), 1u) << "loaded during the other's load";

    // Silenced with a poll on every tick: one request in flight at a time, then lost once.
    const auto silencedAt = std::chrono::steady_clock::now();
    a.setMode(fast.id, Mode::Silent);
    ASSERT_TRUE(rig.waitFor([&](const auto& all) { return countFid(of(all, addrA), 59) >= 1; })) << rig.log();
    // The first poll without an answer stays in flight until the device is lost. Although volMs 0
    // makes a poll due on every tick, at most one request may arrive after the silencing.
    std::size_t after = 0;
    for (const auto& r : a.requests())
        if (r.cmd == 17 && r.at >= silencedAt)
            ++after;
    EXPECT_LE(after, 1u) << "never a second job for a silent device";
    EXPECT_EQ(rig.log().find("loss voltage request inQUE"), std::string::npos);
    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}
