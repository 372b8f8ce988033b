// The stream_announcer program against the real brael, on a card with a 127.x address as scripts/try
// makes it, in a network namespace of the test's own: its announcements are reported once each,
// and only once the card accepts packets from a loopback source (route_localnet).
#include "tests/braellib/BraelRig.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/SapAnnouncer.h"
#include "tests/tools/ToolProcess.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Builds a private network with one virtual card, puts the real brael and the announcer on it and
// checks what brael reports to a fake GUI. The main test goes through two states of the same
// setup: first the kernel refuses loopback sources and nothing may be reported, then
// setRouteLocalnet lets them in while the announcer keeps running. Two smaller tests need no
// network: one inspects the bytes of a packet, the other the arguments the program refuses.
constexpr const char* kCard = "127.0.0.200";

// Reads the setting back, so a write the kernel did not accept gives false. The path names v0, so
// the card must exist before this is called.
bool setRouteLocalnet(int on)
{
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // file is read again.
    std::ofstream("/proc/sys/net/ipv4/conf/v0/route_localnet") << on << '\n';
    return brael_rig::readFile("/proc/sys/net/ipv4/conf/v0/route_localnet") == std::to_string(on) + "\n";
}

} // namespace

TEST(StreamAnnouncerProgram, RealBraelReportsEachStreamOnceWhenTheCardTakesLoopbackSources)
{
    // Comes before any process or socket is made, because children inherit the namespace and a
    // socket stays in the one it was opened in. A non-empty result is the reason it failed, and
    // the test is skipped rather than failed.
    const std::string why = brael_rig::enterNetworkNamespace();
    if (!why.empty())
        GTEST_SKIP() << "no network namespace: " << why;
    // Both ends are brought up, since a veth end has a carrier only while its peer is up too.
    ASSERT_EQ(std::system("ip link add v0 type veth peer name v1 && ip addr add 127.0.0.200/8 dev v0 && "
                          "ip link set v0 up && ip link set v1 up"),
              0);
    // Set explicitly so the first half starts from the refusing state whatever the namespace began
    // with.
    ASSERT_TRUE(setRouteLocalnet(0));

    fakes::FakeGuiServer gui;
    ASSERT_TRUE(gui.listen());
    brael_rig::BraelProcess brael(gui.port());
    ASSERT_TRUE(gui.acceptClient(10s));
    ASSERT_TRUE(gui.sendMessage(json{{"sf", "0+1"}, {"dv", "ty1/ty2/1234+255"}, {"ch", "0+0"}, {"dt", kCard}}));
    // The announcer must not start before brael has joined the group on this card. Otherwise the
    // silence checked below could just mean that nobody was listening.
    ASSERT_TRUE(brael.waitOutput(std::string("[0") + kCard + ":9875] Join IGMP Join Success...")) << brael.output();

    ToolProcess announcer("stream_announcer", {"--from", kCard, "--every", "1", "--stream", "Stage Left", "--stream",
                                               "Stage Right", "--group", "239.69.1.21", "--channels", "2"});
    ASSERT_TRUE(announcer.started());
    // From the card's own 127.x address the kernel refuses them, on the way out (the announcer says
    // "not sent") or as martians on the way in.
    ASSERT_TRUE(announcer.waitOutput("round 2: ")) << announcer.output() << announcer.errors();
    EXPECT_FALSE(gui.waitMessages(1, 300ms)) << gui.takeMessages().size();
    EXPECT_EQ(brael.output().find("aes67 stream"), std::string::npos) << brael.output();

    // The announcer is not restarted: with --every 1 its next round comes within about a second
    // and is the first to get through.
    ASSERT_TRUE(setRouteLocalnet(1));
    ASSERT_TRUE(gui.waitMessages(2, 10s)) << brael.output() << announcer.output();
    auto got = gui.takeMessages();
    ASSERT_EQ(got.size(), 2u);
    // The streams may be reported in either order; sorting by name lines them up with the table
    // below.
    std::sort(got.begin(), got.end(), [](const json& a, const json& b) {
        return a["devname"].get<std::string>() < b["devname"].get<std::string>();
    });
    struct Expected {
        const char* name;
        const char* group;
        int channels;
    };
    const Expected expected[] = {{"Stage Left", "239.69.1.10", 8}, {"Stage Right", "239.69.1.21", 2}};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(got[i]["sf"], "0+41");
        EXPECT_EQ(got[i]["devname"], expected[i].name);
        EXPECT_EQ(got[i]["aes67SessionName"], expected[i].name);
        EXPECT_EQ(got[i]["aes67McastIp"], expected[i].group);
        EXPECT_EQ(got[i]["aes67ChannelCounts"], expected[i].channels);
        EXPECT_EQ(got[i]["aes67RtpPort"], 5004);
        EXPECT_EQ(got[i]["aes67DevIp"], kCard);
        EXPECT_EQ(got[i]["devaddr"], std::string(kCard) + ":5004<-F:" + expected[i].group);
        EXPECT_EQ(got[i]["sampleRate"], 48000);
    }

    // Later rounds repeat known streams: logged, never reported again.
    const std::string oldLine = "old aes67 stream: name:[Stage Right]";
    // This line proves that a repeat has reached brael. Without it the empty message list below
    // could mean only that no later round had arrived yet.
    ASSERT_TRUE(fakes::pollUntil([&] { return brael.output().find(oldLine) != std::string::npos; }, 10s))
        << brael.output();
    EXPECT_TRUE(gui.takeMessages().empty());

    // Code 0 shows that the program took SIGINT itself and left its loop; had the signal killed
    // it, stop() would return nullopt.
    EXPECT_EQ(announcer.stop(SIGINT), 0) << announcer.errors();
    EXPECT_NE(announcer.output().find(" rounds sent\n"), std::string::npos) << announcer.output();
    gui.closeClient();
    EXPECT_EQ(brael.waitExit(10s), 0) << brael.errors();
}

TEST(StreamAnnouncerProgram, AnnouncementPassesTheDescriptionChecks)
{
    // What the parser asks of a description: every token, and its last line feed past byte 300.
    fakes::SapStream s;
    s.name = "S";
    s.channels = 1;
    const std::string packet = fakes::SapAnnouncer::packet(s, "127.0.0.1", 0x1234);
    for (const char* token : {"v=", "o=", "s=", "i=", "c=", "t=", "a=keywds:", "a=recvonly", "m=audio",
                              "a=rtpmap:", "a=ptime:", "a=ts-refclk:", "a=mediaclk:"})
        EXPECT_NE(packet.find(token), std::string::npos) << token;
    // The position counts from the start of the packet, so the 24 bytes ahead of the description,
    // checked below, are included.
    EXPECT_GE(packet.rfind('\n'), 300u);
    // The length is passed because the text holds zero bytes, where a plain C string would end.
    // 0x20 has version 1 in its top three bits, 12 34 is the id passed to packet(), and 7f 00 00
    // 01 is 127.0.0.1.
    EXPECT_EQ(packet.substr(0, 8), std::string("\x20\x00\x12\x34\x7f\x00\x00\x01", 8))
        << "header: v1 announcement, origin";
    // 15 characters and the zero that ends the payload type.
    EXPECT_EQ(packet.substr(8, 16), std::string("application/sdp\0", 16));
}

TEST(StreamAnnouncerProgram, RefusesWhatItCannotAnnounceWithItsReason)
{
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // Zero channels and zero seconds lie just below their ranges. A missing --from and a missing
    // --stream share one message, so both are tried.
    const Case cases[] = {
        {{}, "usage: stream_announcer"},
        {{"--from", "192.168.1.5", "--stream", "A"}, "\"192.168.1.5\" is not a loopback address"},
        {{"--from", "127.0.0.1"}, "needs --from and at least one --stream"},
        {{"--stream", "A"}, "needs --from and at least one --stream"},
        {{"--from", "127.0.0.1", "--group", "239.1.1.1"}, "--group before the first --stream"},
        {{"--from", "127.0.0.1", "--stream", "A", "--group", "10.0.0.1"}, "\"10.0.0.1\" is not a multicast address"},
        {{"--from", "127.0.0.1", "--stream", "A", "--channels", "0"}, "--channels needs 1 to 64"},
        {{"--from", "127.0.0.1", "--stream", "A", "--port", "70000"}, "--port needs 1 to 65535"},
        {{"--from", "127.0.0.1", "--every", "0", "--stream", "A"}, "--every needs 1 to 3600 seconds"},
        {{"--from", "127.0.0.1", "--stream", ""}, "--stream needs a name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        ToolProcess announcer("stream_announcer", c.args);
        ASSERT_TRUE(announcer.started());
        // Also shows that the arguments are refused before the announcing loop, which would not
        // end by itself.
        EXPECT_EQ(announcer.waitExit(10s), 2);
        EXPECT_NE(announcer.errors().find(c.reason), std::string::npos) << announcer.errors();
        EXPECT_NE(announcer.errors().find("usage: stream_announcer"), std::string::npos);
    }
}
