// The real brael program against a fake GUI, each case in a network namespace of its own.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/braellib/BraelRig.h"
#include "tests/support/FakeGuiServer.h"

using namespace std::chrono_literals;
using brael_rig::Announcer;
using brael_rig::BraelProcess;
using nlohmann::json;

namespace {

std::string fixture(const std::string& name)
{
    return brael_rig::readFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/" + name);
}

json useIp(const std::string& ip)
{
    return json{{"sf", "0+1"}, {"dv", "ty1/ty2/1234+255"}, {"ch", "0+0"}, {"dt", ip}};
}

class BraelProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        const std::string why = brael_rig::enterNetworkNamespace();
        if (!why.empty())
            GTEST_SKIP() << "no network namespace: " << why;
        gui = std::make_unique<fakes::FakeGuiServer>();
        ASSERT_TRUE(gui->isBound());
    }

    // Starts brael against the listening fake GUI and accepts its link.
    void startLinked(const std::vector<std::string>& args = {})
    {
        ASSERT_TRUE(gui->listen());
        brael = std::make_unique<BraelProcess>(gui->port(), args);
        ASSERT_TRUE(gui->acceptClient(10s));
        ASSERT_TRUE(brael->waitOutput("rtport: "));
    }

    void listenOn(const std::string& ip)
    {
        ASSERT_TRUE(gui->sendMessage(useIp(ip)));
        ASSERT_TRUE(brael->waitOutput("[0" + ip + ":9875] Join IGMP Join Success...")) << brael->output();
    }

    // Collects the reports; after the wanted count, none more may be waiting.
    std::vector<json> reports(std::size_t count)
    {
        EXPECT_TRUE(gui->waitMessages(count, 10s)) << brael->errors();
        return gui->takeMessages();
    }

    std::unique_ptr<fakes::FakeGuiServer> gui;
    std::unique_ptr<BraelProcess> brael;
};

} // namespace

TEST_F(BraelProgramTest, WithoutArgumentNoListenerUntilUseIp)
{
    startLinked();
    EXPECT_FALSE(brael_rig::udpPortBound(9875));
    EXPECT_EQ(brael->output().find("Open success"), std::string::npos);
    listenOn("127.0.0.1");
    EXPECT_TRUE(brael_rig::udpPortBound(9875));
    EXPECT_NE(brael->output().find("use ip: 127.0.0.1"), std::string::npos);
}

TEST_F(BraelProgramTest, ArgumentOpensTheListenerOnTheFirstUpkeep)
{
    startLinked({"127.0.0.1"});
    EXPECT_TRUE(brael->waitOutput("[Excutor: ] [0127.0.0.1:9875] Open success..."));
    EXPECT_TRUE(fakes::pollUntil([] { return brael_rig::udpPortBound(9875); }));
}

TEST_F(BraelProgramTest, WithoutGuiStaysUpPrintsOneLineAndEndsOnCtrlC)
{
    // The port is held but nobody listens: every connect is refused.
    brael = std::make_unique<BraelProcess>(gui->port());
    ASSERT_TRUE(brael->waitErrors("Connection refused"));
    EXPECT_FALSE(brael->waitErrors("qimo /", 300ms)); // still up
    EXPECT_TRUE(brael->running());
    brael->interrupt();
    EXPECT_EQ(brael->waitExit(10s), 0);
    const std::string err = brael->errors();
    EXPECT_EQ(brael_rig::countOf(err, "connect task("), 1) << err;
    EXPECT_NE(err.find("Catch Exit-signal, Goto Exit\n"), std::string::npos);
}

TEST_F(BraelProgramTest, ReportsEachNewStreamOnce)
{
    startLinked();
    listenOn("127.0.0.1");
    Announcer device;
    ASSERT_TRUE(device.send(fixture("ok_aes67_crlf.sap")));
    auto got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    const json expected = {
        {"sf", "0+41"},
        {"dv", "ty1/ty2/1234+255"},
        {"ch", "0+0"},
        {"sampleRate", 48000},
        {"sampleByteNum", 3},
        {"devaddr", "127.0.0.1:5004<-F:239.69.1.10"},
        {"devname", "Stage Left"},
        {"usecom", "127.0.0.1:5004"},
        {"aes67DevIp", "127.0.0.1"},
        {"aes67McastIp", "239.69.1.10"},
        {"aes67RtpPort", 5004},
        {"aes67Mediaclk", 963214424},
        {"aes67ChannelCounts", 8},
        {"aes67Keyword", "Dante"},
        {"aes67SessionName", "Stage Left"},
    };
    EXPECT_EQ(got[0], expected);

    // The same stream again is only logged; a new group is a new stream.
    ASSERT_TRUE(device.send(fixture("ok_aes67_crlf.sap")));
    ASSERT_TRUE(brael->waitOutput("old aes67 stream: name:[Stage Left], ip:[127.0.0.1:5004<-F:239.69.1.10], ch_c:[8]"));
    ASSERT_TRUE(device.send(fixture("ok_second_group.sap")));
    got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67McastIp"], "239.69.1.11");

    // A failing announcement stays and is parsed with the sender's next one.
    Announcer other;
    ASSERT_TRUE(other.send(fixture("failed_no_ts_refclk.sap")));
    ASSERT_TRUE(brael->waitErrors("ParseProto Error: msg:failed"));
    ASSERT_TRUE(other.send(fixture("ok_rate_96k.sap")));
    got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67SessionName"], "Stage 96k");
    EXPECT_EQ(got[0]["sampleRate"], 96000);
    const std::string length =
        std::to_string(fixture("failed_no_ts_refclk.sap").size() + fixture("ok_rate_96k.sap").size());
    EXPECT_NE(brael->output().find("ParseProto Res: Succ:true, PayLen:" + length), std::string::npos);
}

TEST_F(BraelProgramTest, FailingSenderIsCappedAndRecovers)
{
    startLinked();
    listenOn("127.0.0.1");
    Announcer device;
    const std::string failing = fixture("failed_no_recvonly.sap");
    const std::size_t count = 64 * 1024 / failing.size() + 2; // just past the cap
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_TRUE(device.send(failing)); // the queue is drained on each wake-up
    EXPECT_TRUE(brael->waitErrors("unconsumed (over 65536): dropped them")) << brael->errors();
    // The same failure again and again is logged once, then counted.
    EXPECT_EQ(brael_rig::countOf(brael->errors(), "ParseProto Error"), 1) << brael->errors();
    ASSERT_TRUE(device.send(fixture("ok_aes67_crlf.sap")));
    const auto got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["devname"], "Stage Left");
}

TEST_F(BraelProgramTest, DatagramOfAnotherInterfaceIsIgnored)
{
    ASSERT_TRUE(brael_rig::addSecondInterface());
    startLinked();
    listenOn("127.0.0.1");
    // Someone joined the group on v0, so the host takes the group's datagrams there.
    const int member = ::socket(AF_INET, SOCK_DGRAM, 0);
    ip_mreqn req{};
    ::inet_pton(AF_INET, "239.255.255.255", &req.imr_multiaddr);
    ::inet_pton(AF_INET, "192.0.2.1", &req.imr_address);
    ASSERT_EQ(::setsockopt(member, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req), 0);

    Announcer onV0("192.0.2.1");
    Announcer onLo;
    ASSERT_TRUE(onV0.send(fixture("ok_aes67_crlf.sap")));
    ASSERT_TRUE(onLo.send(fixture("ok_second_group.sap")));
    const auto got = reports(1); // datagrams of one socket arrive in order: v0's would come first
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67McastIp"], "239.69.1.11");
    ::close(member);
}

TEST_F(BraelProgramTest, SecondUseIpOpensASecondListenerAndABadOneIsRefused)
{
    ASSERT_TRUE(brael_rig::addSecondInterface());
    startLinked();
    listenOn("127.0.0.1");
    listenOn("192.0.2.1");
    ASSERT_TRUE(gui->sendMessage(useIp("eth0")));
    EXPECT_TRUE(brael->waitErrors("refused interface address [eth0]: not a dotted IPv4 address"));

    Announcer onLo;
    Announcer onV0("192.0.2.1");
    ASSERT_TRUE(onLo.send(fixture("ok_aes67_crlf.sap")));
    auto got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    ASSERT_TRUE(onV0.send(fixture("ok_second_group.sap"))); // the first listener stays, the second works
    got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67McastIp"], "239.69.1.11");
    EXPECT_EQ(got[0]["aes67DevIp"], "127.0.0.1");
}

TEST_F(BraelProgramTest, GarbledLinkAndBadMessagesAreLoggedAndSkipped)
{
    startLinked();
    ASSERT_TRUE(gui->send("garbage{\"sf\":\"0+1\"}")); // no "{" first; then a message without "dv"/"ch"
    ASSERT_TRUE(gui->sendMessage(json{{"sf", "0+1"}, {"dv", "ty1/ty2/1234+255"}, {"ch", "0+0"}, {"dt", 5}}));
    ASSERT_TRUE(brael->waitErrors("[Stream:] Rt Error:header error"));
    ASSERT_TRUE(brael->waitErrors("use ip: skipped a message without a text \"dt\""));
    EXPECT_NE(brael->errors().find("bad header, message skipped"), std::string::npos);
    listenOn("127.0.0.1"); // still up and listening to the GUI
    EXPECT_TRUE(brael->running());
}

TEST_F(BraelProgramTest, RtDisOrAClosedLinkEndsWithZero)
{
    enum class End { RtDis, Close, CloseBeforeChecked };
    struct Case {
        End end;
        const char* logged;
        const char* why;
    };
    const Case cases[] = {
        {End::RtDis, "[Excutor:] Rt Error: has a rtdis cmd...", "written by hand: no program sends it"},
        {End::Close, "[Excutor:] Rt Error: peer disconnect", "the GUI quits"},
        {End::CloseBeforeChecked, "[Excutor:] Rt Error: peer disconnect", "closed before the owner check ran"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        gui = std::make_unique<fakes::FakeGuiServer>();
        startLinked();
        if (c.end != End::CloseBeforeChecked) {
            ASSERT_TRUE(gui->sendMessage(useIp("127.0.0.1")));
            ASSERT_TRUE(brael->waitOutput("use ip: 127.0.0.1"));
        }
        if (c.end == End::RtDis)
            ASSERT_TRUE(gui->sendMessage(json{{"sf", "0+46"}, {"dv", "ty1/ty2/1234+255"}, {"ch", "0+0"}}));
        else
            gui->closeClient();
        EXPECT_EQ(brael->waitExit(10s), 0) << brael->errors();
        EXPECT_NE(brael->errors().find(c.logged), std::string::npos) << brael->errors();
        EXPECT_NE(brael->log().find("===>destory"), std::string::npos);
    }
}

TEST_F(BraelProgramTest, SessionDeletionIsLoggedNeverReported)
{
    startLinked();
    listenOn("127.0.0.1");
    Announcer device;
    // A deletion of a stream brael never saw, then another stream: the first report is the other.
    ASSERT_TRUE(device.send(fixture("deletion_stage_left.sap")));
    ASSERT_TRUE(device.send(fixture("ok_second_group.sap")));
    auto got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67McastIp"], "239.69.1.11");
    EXPECT_TRUE(brael->waitOutput(
        "session deletion, not a stream: name:[Stage Left], ip:[127.0.0.1:5004<-F:239.69.1.10]"));
    // The withdrawn stream was not stored: announced now, it is new.
    ASSERT_TRUE(device.send(fixture("ok_aes67_crlf.sap")));
    got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67McastIp"], "239.69.1.10");
    // A deletion of a known stream reports nothing either, and the stream stays known.
    ASSERT_TRUE(device.send(fixture("deletion_stage_left.sap")));
    ASSERT_TRUE(device.send(fixture("ok_aes67_crlf.sap")));
    ASSERT_TRUE(brael->waitOutput("old aes67 stream: name:[Stage Left]"));
    EXPECT_FALSE(gui->waitMessages(1, 300ms)) << gui->takeMessages().size() << " reports";
}

// 10,000 streams announced once each (a host flooding the table), while one stream keeps
// announcing: the table gives way to new streams, the stream that keeps announcing is never
// dropped (it would be reported again), and a real stream after the flood is reported.
TEST_F(BraelProgramTest, FullStreamTableGivesWayToNewStreams)
{
    startLinked();
    listenOn("127.0.0.1");
    const std::string base = fixture("ok_aes67_crlf.sap");
    Announcer flood;
    Announcer keeper;
    ASSERT_TRUE(keeper.send(base));
    std::vector<json> all = reports(1);
    constexpr int kBatch = 100;
    for (int b = 0; b < 10000 / kBatch; ++b) {
        for (int i = 0; i < kBatch; ++i)
            ASSERT_TRUE(flood.send(brael_rig::numberedStream(base, b * kBatch + i)));
        ASSERT_TRUE(keeper.send(base));
        // Read as they come, so neither the link nor a socket backs up.
        ASSERT_TRUE(gui->waitMessages(kBatch, 20s)) << "batch " << b << ": " << brael->errors().substr(0, 2000);
        for (auto& m : gui->takeMessages())
            all.push_back(std::move(m));
    }
    Announcer real;
    ASSERT_TRUE(real.send(fixture("ok_second_group.sap")));
    ASSERT_TRUE(gui->waitMessages(1, 20s));
    for (auto& m : gui->takeMessages())
        all.push_back(std::move(m));
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back()["aes67McastIp"], "239.69.1.11");
    EXPECT_EQ(all.size(), 10002u);
    int keeperReports = 0;
    for (const auto& m : all)
        keeperReports += m["aes67McastIp"] == "239.69.1.10" ? 1 : 0;
    EXPECT_EQ(keeperReports, 1);
    EXPECT_NE(brael->errors().find("stream table full (4096 streams): dropped the stream not seen the longest"),
              std::string::npos);
}

// A flood of every kind a hostile or broken host sends: failing announcements from many senders,
// new streams, repeats of a known one, deletions, oversize datagrams. What brael writes (console
// and log file) stays under a bound that does not grow with the flood: each kind a few lines,
// then their count when the program ends.
TEST_F(BraelProgramTest, LogsStayBoundedUnderAFlood)
{
    startLinked();
    listenOn("127.0.0.1");
    const std::string base = fixture("ok_aes67_crlf.sap");
    const std::string failing = fixture("failed_no_ts_refclk.sap");
    const std::string deletion = fixture("deletion_stage_left.sap");
    const std::string oversize(5000, 'o');
    Announcer known;
    ASSERT_TRUE(known.send(base));
    ASSERT_EQ(reports(1).size(), 1u);

    std::vector<std::unique_ptr<Announcer>> senders;
    for (int i = 0; i < 300; ++i)
        senders.push_back(std::make_unique<Announcer>());
    constexpr int kRounds = 10;
    std::size_t fresh = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(senders[i]->send(failing));
            ASSERT_TRUE(known.send(base));
            ASSERT_TRUE(senders[i]->send(brael_rig::numberedStream(base, round * 300 + i)));
            ++fresh;
            if (i % 10 == 0) {
                ASSERT_TRUE(known.send(deletion));
                senders[i]->send(oversize);
            }
        }
        ASSERT_TRUE(gui->waitMessages(300, 20s)) << "round " << round;
        gui->takeMessages();
    }
    ASSERT_EQ(fresh, 3000u);
    gui->closeClient();
    ASSERT_EQ(brael->waitExit(20s), 0);

    const std::string out = brael->output();
    const std::string err = brael->errors();
    const std::string log = brael->log();
    const std::size_t written = out.size() + err.size() + log.size();
    // Unbounded, this flood writes about 30 MB (some 2.8 KB for each new stream alone).
    EXPECT_LT(written, 600u * 1024u) << "stdout " << out.size() << ", stderr " << err.size() << ", log " << log.size();
    EXPECT_EQ(brael_rig::countOf(err, "ParseProto Error: msg:failed"), 1);
    EXPECT_EQ(brael_rig::countOf(out, "old aes67 stream: name:[Stage Left]"), 1);
    EXPECT_EQ(brael_rig::countOf(err, "WSARead Warn: The read buffer is too small"), 1);
    EXPECT_NE(log.find("more lines of [ParseProto Error: msg:failed] not written in the last 60 s)"),
              std::string::npos);
    EXPECT_NE(log.find("more lines of [Has a new aes67 stream] not written"), std::string::npos);
    EXPECT_NE(log.find("more lines of [session deletion] not written"), std::string::npos);
}

// The GUI sends UseIp as soon as a (restarted) brael connects, and again later: each is taken,
// whenever it comes, a repeat changes nothing, and a new address adds a listener.
TEST_F(BraelProgramTest, UseIpIsTakenWheneverItComesAndARepeatChangesNothing)
{
    ASSERT_TRUE(brael_rig::addSecondInterface());
    ASSERT_TRUE(gui->listen());
    brael = std::make_unique<BraelProcess>(gui->port());
    ASSERT_TRUE(gui->acceptClient(10s));
    ASSERT_TRUE(gui->sendMessage(useIp("127.0.0.1"))); // at once, before brael may have checked the link
    ASSERT_TRUE(brael->waitOutput("[0127.0.0.1:9875] Join IGMP Join Success..."));
    Announcer onLo;
    ASSERT_TRUE(onLo.send(fixture("ok_aes67_crlf.sap")));
    ASSERT_EQ(reports(1).size(), 1u);

    ASSERT_TRUE(gui->sendMessage(useIp("127.0.0.1"))); // the same address again, after traffic
    ASSERT_TRUE(fakes::pollUntil([&] { return brael_rig::countOf(brael->output(), "use ip: 127.0.0.1") == 2; }));
    ASSERT_TRUE(onLo.send(fixture("ok_second_group.sap")));
    auto got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67McastIp"], "239.69.1.11");
    EXPECT_EQ(brael_rig::countOf(brael->output(), "Open success"), 1); // no second listener

    ASSERT_TRUE(gui->sendMessage(useIp("192.0.2.1"))); // a later new address
    ASSERT_TRUE(brael->waitOutput("[0192.0.2.1:9875] Join IGMP Join Success..."));
    Announcer onV0("192.0.2.1");
    ASSERT_TRUE(onV0.send(fixture("ok_rate_96k.sap")));
    got = reports(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["aes67SessionName"], "Stage 96k");
}

// Ctrl+C right after start (once the handler is in), many times: the wait for the next upkeep
// ends at once and brael exits with 0.
TEST_F(BraelProgramTest, CtrlCRightAfterStartEndsEveryTime)
{
    for (int round = 0; round < 10; ++round) {
        gui = std::make_unique<fakes::FakeGuiServer>();
        startLinked({"127.0.0.1"});
        brael->interrupt();
        EXPECT_EQ(brael->waitExit(10s), 0) << "round " << round << ": " << brael->errors();
    }
}
