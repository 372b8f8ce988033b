// The fake_ln_device program against the real tovik: it answers the head search, the scene read and
// the level polls over UDP and over a serial line as the tovik process tests' fake does, and shows
// every frame it receives but the level polls, which it counts.
#include "tests/tools/ToolProcess.h"
#include "tests/toviklib/TovikRig.h"

#include "tests/support/PtyPair.h"

#include <algorithm>

namespace {

// Runs the built program as a child process, lets a real tovik talk to it and compares both sides:
// the messages tovik sends to the rig and the text the program prints. The first test follows two
// units, one on UDP and one on a pseudo-terminal, from search to a changed setting, then stops the
// program and reads its complete output. The second starts the program with arguments it must
// refuse and checks exit code and error text. countOf and countFid turn output and messages into
// numbers to compare.
std::size_t countOf(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Counts messages of one kind from one unit, so that an answer from the other unit cannot satisfy
// a check.
std::size_t countFid(const std::vector<json>& all, int fid, const std::string& address)
{
    return static_cast<std::size_t>(std::count_if(
        all.begin(), all.end(), [&](const json& m) { return fidOf(m) == fid && addressOf(m) == address; }));
}

} // namespace

TEST(FakeLnDeviceProgram, RealTovikFindsLoadsAndMetersItsUnitsOnUdpAndOnASerialLine)
{
    std::string ip;
    {
        // Found free, let go, and handed to the program.
        fakes::LoopbackClaim claim({10086});
        ip = claim.ip();
    }
    // The program opens end b and tovik end a. Declared ahead of both processes, the pair is
    // destroyed after them.
    fakes::PtyPair bus;
    ASSERT_TRUE(bus.ready());
    ToolProcess fake("fake_ln_device",
                     {"--model", "LN57", "--address", ip, "--name", "Stage LN57", "--presets", "Show,Talk,Band",
                      "--model", "LN31", "--serial", bus.b(), "--name", "Bus LN31"});
    ASSERT_TRUE(fake.started());
    // Waits for the line of the last unit given; the LN57 line is then looked up without waiting,
    // which relies on units being printed in the order of the arguments.
    ASSERT_TRUE(fake.waitOutput("LN31 \"Bus LN31\" id 2 at serial " + bus.b())) << fake.output() << fake.errors();
    EXPECT_NE(fake.output().find("LN57 \"Stage LN57\" id 1 at UDP " + ip + ":10086\n"), std::string::npos);

    TovikRig rig;
    TovikRig::Settings s;
    s.langIdx = 0;
    s.discovery = {ip + ":10086"};
    s.serialPorts = {bus.a()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    rig.uartSearch();

    // The last part is the unit's id, 1 and 2 as in the lines the program printed at its start.
    const std::string a57 = "Digital Processor/LN57II/1";
    const std::string a31 = "Digital Processor/LN31III/2";
    // Asking for two messages of fid 7 from each unit shows that they keep coming on both lines,
    // not that one arrived once. The fid 31 message is the list read further down.
    ASSERT_TRUE(rig.waitFor([&](const auto& all) {
        return countFid(all, 7, a57) >= 2 && countFid(all, 7, a31) >= 2 && countFid(all, 31, a57) >= 1;
    })) << rig.log()
        << fake.output();
    std::vector<std::string> found;
    for (const auto& m : rig.withFid(39)) {
        const auto h = rtmsg::parsePhyHeader(m);
        found.push_back(h->composeAddr() + " " + h->name + " " + std::to_string(h->ic) + "x" + std::to_string(h->oc));
    }
    // The units may answer in either order, so the lines are sorted before comparing. Comparing
    // the whole vector also catches a unit that is reported twice.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{a31 + " Bus LN31-1 2x6", a57 + " Stage LN57-1 4x8"}));
    json list;
    // Keeps the last list that came from the LN57. The wait above made sure there is at least one.
    for (const auto& m : rig.withFid(31))
        if (addressOf(m) == a57)
            list = m;
    const auto presets = rtmsg::parsePresetList(list);
    // An ASSERT, because the lines below index into the list. It always has 50 entries here
    // although only three names were given.
    ASSERT_EQ(presets.size(), 50u);
    EXPECT_EQ(std::vector<std::string>(presets.begin(), presets.begin() + 3),
              (std::vector<std::string>{"Show", "Talk", "Band"}));
    EXPECT_EQ(presets[3], "") << "the entries after the named ones are empty";

    // A setting reaches the unit as its frame, and the program shows it.
    RtHeader h(a57);
    h.dir = 1;
    h.index = 2;
    rig.gui.send(rtmsg::buildSyncPack({rtmsg::buildGain(h, -3.5f)}));
    // The text ends after 15 of the 17 bytes, so the last two are not compared. The final four
    // shown, 00 00 60 c0, are -3.5 as a little-endian float (0xC0600000).
    EXPECT_TRUE(
        fake.waitOutput("udp " + ip + " <- from " + rig.local.ip() +
                        ":10001 id 1 cmd 2 output gain (17 bytes): f5 00 02 00 00 01 02 73 00 05 02 00 00 60 c0"))
        << fake.output();

    // The program has to end before its output is read below, so that the text is complete, level
    // poll totals included.
    const auto status = fake.stop(SIGINT);
    EXPECT_EQ(status, 0) << fake.errors();
    const std::string out = fake.output();
    EXPECT_NE(out.find("udp " + ip + " <- from " + rig.local.ip() + ":10001 id 0 cmd 16 head search"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("udp " + ip + " <- from " + rig.local.ip() + ":10001 id 1 cmd 12 scene read"),
              std::string::npos);
    EXPECT_NE(out.find("serial " + bus.b() + " <- id 0 cmd 16 head search"), std::string::npos);
    EXPECT_NE(out.find("serial " + bus.b() + " <- id 2 cmd 12 scene read"), std::string::npos);
    EXPECT_EQ(countOf(out, "cmd 17"), 0u) << "level polls are only counted";
    // Finding no zero total would also hold if no totals were printed. Only together with the
    // count of exactly two total lines below does it show that both lines were polled.
    EXPECT_EQ(countOf(out, "udp " + ip + ": 0 level polls"), 0u) << out;
    EXPECT_EQ(countOf(out, "serial " + bus.b() + ": 0 level polls"), 0u) << out;
    EXPECT_EQ(countOf(out, " level polls\n"), 2u) << out;
    // Tovik is expected to end by itself once its GUI connection closes; the rig does not signal
    // it here.
    rig.gui.closeClient();
    EXPECT_TRUE(rig.tovik->waitExit(10s));
}

// Every case must end with code 2 and print both its own reason and the usage text, so a refusal
// for some other reason does not pass.
TEST(FakeLnDeviceProgram, RefusesUnitsItCannotPlayWithItsReason)
{
    // One byte over the limit of 64.
    const std::string name65(65, 'n');
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Cases about names and presets give /dev/null as the serial line, so the unit has a place and
    // the value under test is what gets refused. "A name of twenty-one!" is 21 bytes, one too
    // many, and ",," holds separators but no name.
    const Case cases[] = {
        {{}, "usage: fake_ln_device"},
        {{"--model", "LN99", "--address", "127.0.0.9"}, "unknown model \"LN99\""},
        {{"--address", "127.0.0.9"}, "--address before the first --model"},
        {{"--model", "LN57", "--address", "192.168.1.9"}, "\"192.168.1.9\" is not a loopback address"},
        {{"--model", "LN57"}, "unit 1 (LN57) needs --address or --serial"},
        {{"--model", "LN57", "--address", "127.0.0.9", "--model", "LN31", "--address", "127.0.0.9"},
         "127.0.0.9 is given to two units"},
        {{"--model", "LN57", "--serial", "/dev/null", "--name", name65}, "--name needs 1 to 64 bytes"},
        {{"--model", "LN57", "--serial", "/dev/null", "--presets", "Show,A name of twenty-one!"},
         "preset name \"A name of twenty-one!\" is longer than 20 bytes"},
        {{"--model", "LN57", "--serial", "/dev/null", "--presets", ",,"}, "--presets needs 1 to 50 names"},
        {{"--model", "LN57", "--name"}, "--name needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ToolProcess fake("fake_ln_device", c.args);
        ASSERT_TRUE(fake.started());
        EXPECT_EQ(fake.waitExit(10s), 2);
        EXPECT_NE(fake.errors().find(c.reason), std::string::npos) << fake.errors();
        EXPECT_NE(fake.errors().find("usage: fake_ln_device"), std::string::npos);
    }
    // A line that cannot be opened is no usage error: the program says which and ends.
    ToolProcess fake("fake_ln_device", {"--model", "LN31", "--serial", "/nonexistent/ttyLN"});
    // Code 1 instead of 2 tells a failure at run time from arguments that do not read.
    EXPECT_EQ(fake.waitExit(10s), 1);
    EXPECT_NE(fake.errors().find("cannot open serial line /nonexistent/ttyLN"), std::string::npos) << fake.errors();
}
