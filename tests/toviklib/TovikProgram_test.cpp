// The tovik program end to end: the real process against a fake GUI, fake LN devices and pty pairs.
#include "tests/toviklib/TovikRig.h"

#include "tests/support/PtyPair.h"

#include <sys/wait.h>

#include <algorithm>

namespace {

using Mode = fakes::LnFakeUnit::Mode;

// The number ends up behind the name in what tovik reports: "Stage left" with number 7 becomes
// "Stage left-7", and the default gives "Foreign-1".
fakes::LnFakeUnit unit(uint32_t id, uint8_t type, const std::string& name, int32_t number = 1)
{
    fakes::LnFakeUnit u;
    u.id = id;
    u.type = type;
    u.name = name;
    u.number = number;
    u.preset = 2;
    return u;
}

// Keeps the order of arrival, which the tests on search order depend on. The callers pass code 39
// messages, the ones that carry a header.
std::vector<kyv::devheader_ptr> headersOf(const std::vector<json>& messages)
{
    std::vector<kyv::devheader_ptr> out;
    for (const auto& m : messages)
        out.push_back(rtmsg::parsePhyHeader(m));
    return out;
}

// Closing the GUI's connection is the sole stop signal given here. The process must then end by
// itself with status 0, and its console must show the ports closed before the final line. It uses
// up the rig's link, so the tests call it last.
void expectEnds(TovikRig& rig)
{
    rig.gui.closeClient();
    const auto status = rig.tovik->waitExit(10s);
    // Without this check a process that outlives the 10 s would leave no status to dereference
    // below.
    ASSERT_TRUE(status) << rig.tovik->output();
    // The status is the raw one from wait: WIFEXITED tells a normal exit from death by a signal,
    // and the exit code has a meaning only in the first case.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    const std::string out = rig.tovik->output();
    const auto ports = out.find("Close ports...\n");
    ASSERT_NE(ports, std::string::npos) << out;
    const std::string tail = "TovikApp Close...";
    // Keeps the unsigned subtraction below from wrapping when the output is shorter than the tail.
    // The tail must be the very end of the output, without even a newline behind it.
    ASSERT_GE(out.size(), tail.size());
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail) << out;
    EXPECT_LT(ports, out.size() - tail.size());
}

} // namespace

TEST(TovikProgram, AnnouncesTheModelsOfItsFormAndEndsWhenTheLinkCloses)
{
    const std::vector<std::string> plain = {"LN31III", "LN57II", "LN93II"};
    // The bytes CE A3 are a capital sigma in UTF-8. The literals are split because a hex escape
    // takes in every hex digit that follows, so "\xA3c3100" would be read as one oversized escape.
    const std::vector<std::string> sigma = {"\xCE\xA3"
                                            "c3100",
                                            "\xCE\xA3"
                                            "c5700",
                                            "\xCE\xA3"
                                            "c9300"};
    struct Case {
        int langIdx;
        std::vector<std::string> names;
    };
    // Index 0 selects the plain names. Index 7 is there beside 1 to show that the sigma names do
    // not belong to index 1 alone.
    for (const auto& c : {Case{0, plain}, Case{1, sigma}, Case{7, sigma}}) {
        SCOPED_TRACE("lang_idx " + std::to_string(c.langIdx));
        TovikRig rig;
        TovikRig::Settings s;
        s.langIdx = c.langIdx;
        ASSERT_TRUE(rig.start(s));
        ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
        // The wait accepts 5 or more, so the exact count is checked separately: three messages
        // with code 55, one per model, then one 50 and one 51 with the whole list.
        ASSERT_EQ(rig.all.size(), 5u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(fidOf(rig.all[i]), 55);
            EXPECT_EQ(rtmsg::parseBindCfgs(rig.all[i]), (std::vector<std::string>{"Digital Processor", c.names[i]}));
        }
        EXPECT_EQ(fidOf(rig.all[3]), 50);
        EXPECT_EQ(rtmsg::parseKeys(rig.all[3]), c.names);
        EXPECT_EQ(fidOf(rig.all[4]), 51);
        EXPECT_EQ(rtmsg::parseKeys(rig.all[4]), c.names);
        for (const auto& m : rig.all)
            EXPECT_EQ(addressOf(m), "ty1/ty2/1234");
        expectEnds(rig);
    }
}

TEST(TovikProgram, NetworkSearchRegistersAnsweringDevicesInAddressOrder)
{
    fakes::FakeLnDevice ln57(unit(101, 0x48, "Stage left", 7));
    fakes::FakeLnDevice ln31(unit(102, 0x26, "Stage right", 8));
    // Type 0x31 matches none of the three models, so this unit answers the search like the others
    // but must be refused.
    fakes::FakeLnDevice foreign(unit(104, 0x31, "Foreign"));
    ASSERT_TRUE(ln57.ok() && ln31.ok() && foreign.ok());

    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {ln57.target(), ln31.target(), foreign.target()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());

    ASSERT_TRUE(rig.waitFid(39, 2)) << rig.log();
    ASSERT_TRUE(rig.waitFid(60, 1)) << rig.log();
    auto heads = headersOf(rig.withFid(39));
    ASSERT_EQ(heads.size(), 2u);
    // The fake devices' addresses are not fixed in the test, so the expected order is worked out
    // by the same text comparison the search order follows.
    const bool ln57First = ln57.ip() < ln31.ip();
    const auto& h57 = ln57First ? heads[0] : heads[1];
    const auto& h31 = ln57First ? heads[1] : heads[0];
    EXPECT_EQ(h57->composeAddr(), "Digital Processor/\xCE\xA3"
                                  "c5700/101");
    EXPECT_EQ(h57->name, "Stage left-7");
    EXPECT_EQ(h57->ic, 4);
    EXPECT_EQ(h57->oc, 8);
    EXPECT_EQ(h57->pid, 2);
    EXPECT_EQ(h57->stat, 0);
    EXPECT_FALSE(h57->vir);
    EXPECT_EQ(h31->composeAddr(), "Digital Processor/\xCE\xA3"
                                  "c3100/102");
    EXPECT_EQ(h31->ic, 2);
    EXPECT_EQ(h31->oc, 6);

    const auto failed = rig.withFid(60);
    // A refused unit has no model, which leaves the middle part of its address empty; its id and
    // name are still reported.
    EXPECT_EQ(addressOf(failed[0]), "Digital Processor//104");
    EXPECT_EQ(rtmsg::parseName(failed[0]), "Foreign-1");

    // Known devices found again cost nothing, not even a log line; the foreign one is refused to
    // the GUI each time and logged once.
    ASSERT_TRUE(ln57.waitCount(16, 2, 5s));
    ASSERT_TRUE(rig.waitFid(60, 2));
    EXPECT_EQ(rig.withFid(39).size(), 2u);
    const std::string log = rig.log();
    EXPECT_EQ(log.find("is exist"), std::string::npos) << log;
    const auto refused = log.find("check DevType Failed");
    ASSERT_NE(refused, std::string::npos) << log;
    EXPECT_EQ(log.find("check DevType Failed", refused + 1), std::string::npos) << "logged once";
    for (const auto& r : ln57.requests())
        EXPECT_EQ(r.fromIp, rig.local.ip()) << "the search leaves from the bind address";
    rig.print("Received from tovik:");
    expectEnds(rig);
}

TEST(TovikProgram, AnswerLaterThanTheSearchWindowIsFoundByTheNextSearch)
{
    auto lnUnit = unit(103, 0x88, "Late one");
    // The answer leaves 150 ms after the request, which is past the window of the search that
    // asked for it.
    lnUnit.lateMs = 150;
    fakes::FakeLnDevice late(lnUnit);
    ASSERT_TRUE(late.ok());
    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {late.target()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    ASSERT_TRUE(rig.waitFid(39, 1)) << rig.log();
    EXPECT_EQ(rtmsg::parsePhyHeader(rig.withFid(39)[0])->composeAddr(), "Digital Processor/\xCE\xA3"
                                                                        "c9300/103");
    const auto requests = late.requests();
    // Also guards the two indexes below. That both requests are head requests shows that nothing
    // else was asked of the unit between the two searches.
    ASSERT_GE(requests.size(), 2u) << "found by the second search, not the first";
    EXPECT_EQ(requests[0].cmd, 16);
    EXPECT_EQ(requests[1].cmd, 16);
    EXPECT_GE(requests[1].at - requests[0].at, 1400ms);
    expectEnds(rig);
}

TEST(TovikProgram, NoNetworkPortWithoutAUsableCardAddress)
{
    fakes::FakeLnDevice ln57(unit(7, 0x48, "Quiet"));
    ASSERT_TRUE(ln57.ok());
    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {ln57.target()};
    s.bind = false; // the port would open on the GUI's address
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    // The wait is more than twice the 1400 ms that the late-answer test requires between two
    // searches, so a running search would have shown itself.
    EXPECT_FALSE(ln57.waitCount(16, 1, 3500ms)) << "no useIp yet: no search";
    rig.useIp("not.an.address");
    EXPECT_FALSE(ln57.waitCount(16, 1, 3500ms)) << "no search from a card address that is none";
    const std::string log = rig.log();
    const std::string said = "useIp not.an.address is no IPv4 address";
    const auto first = log.find(said);
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(said, first + said.size()), std::string::npos) << "said once";
    // The bad address must be turned down before a port is even tried, so not even a failed
    // attempt may be in the log.
    EXPECT_EQ(log.find("Create NetPort"), std::string::npos);
    expectEnds(rig);
}

TEST(TovikProgram, SerialSearchFindsTheUnitsOfABusAndDropsASilentPort)
{
    fakes::PtyPair bus, silent;
    ASSERT_TRUE(bus.ready() && silent.ready());
    fakes::FakeLnDevice units(bus.b(), {unit(57, 0x48, "Bus LN57"), unit(31, 0x26, "Bus LN31")});
    ASSERT_TRUE(units.ok());

    TovikRig rig;
    TovikRig::Settings s;
    s.langIdx = 0;
    // Three kinds of port: a bus with two units, a pty with nobody answering and a path that does
    // not exist. The last two must not keep the first from being searched.
    s.serialPorts = {bus.a(), silent.a(), "/nonexistent/ttyLN"};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.uartSearch();
    ASSERT_TRUE(rig.waitFid(39, 2)) << rig.log();
    auto heads = headersOf(rig.withFid(39));
    std::vector<std::string> addresses;
    for (const auto& h : heads)
        addresses.push_back(h->composeAddr());
    // Here the order is that of the units on the bus, 57 before 31, and not sorted by id or name.
    EXPECT_EQ(addresses, (std::vector<std::string>{"Digital Processor/LN57II/57", "Digital Processor/LN31III/31"}));
    EXPECT_EQ(heads[0]->ic, 4);
    EXPECT_EQ(heads[0]->oc, 8);
    EXPECT_EQ(units.count(16), 1u) << "one head request on the bus, both units answer it";

    // The silent port is given up after its probe runs out, which can be later than the headers
    // from the bus. The log is therefore polled first and copied afterwards.
    ASSERT_TRUE(fakes::pollUntil([&] { return rig.log().find("LN_ERROR_NO_ENOUGH") != std::string::npos; }, 5s));
    const std::string log = rig.log();
    EXPECT_NE(log.find(silent.a() + " probe lnHead LN_ERROR_NO_ENOUGH"), std::string::npos) << log;
    EXPECT_NE(log.find("open /nonexistent/ttyLN failed."), std::string::npos) << log;
    EXPECT_NE(log.find("open " + bus.a() + " succ. Goto Search"), std::string::npos) << log;
    expectEnds(rig);
}

// The whole road: announcement, one LN57 on UDP, one LN93 on a pty, then the end with the link.
TEST(TovikProgram, ReportsAUdpAndASerialDeviceAndExitsWhenTheLinkCloses)
{
    fakes::FakeLnDevice ln57(unit(5701, 0x48, "Net LN57"));
    fakes::PtyPair pty;
    ASSERT_TRUE(ln57.ok() && pty.ready());
    fakes::FakeLnDevice ln93(pty.b(), {unit(9301, 0x88, "Serial LN93")});
    ASSERT_TRUE(ln93.ok());

    TovikRig rig;
    TovikRig::Settings s;
    s.discovery = {ln57.target()};
    s.serialPorts = {pty.a()};
    ASSERT_TRUE(rig.start(s));
    ASSERT_TRUE(rig.waitFor([](const auto& all) { return all.size() >= 5; }));
    rig.useIp(rig.local.ip());
    rig.uartSearch();
    ASSERT_TRUE(rig.waitFid(39, 2)) << rig.log();
    std::vector<std::string> found;
    for (const auto& h : headersOf(rig.withFid(39)))
        found.push_back(h->composeAddr());
    // The UDP and the serial search run on different ports and either header may arrive first, so
    // the addresses are sorted before they are compared.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"Digital Processor/\xCE\xA3"
                                               "c5700/5701",
                                               "Digital Processor/\xCE\xA3"
                                               "c9300/9301"}));
    rig.print("Received from tovik:");
    expectEnds(rig);
}
