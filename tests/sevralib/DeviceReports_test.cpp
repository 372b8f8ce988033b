// The reports and dumps of a unit: message order, side headers, bypassed filters, log texts.
#include "backends/sevralib/scene/DeviceReports.h"
#include "backends/sevralib/scene/SceneDump.h"

#include "common/RtFid.h"
#include "common/rtmsg_link.h"
#include "common/rtmsg_read.h"

#include <gtest/gtest.h>

namespace {

using nlohmann::json;

// Takes the text by value because splitMessages consumes what it parses: a non-negative count and
// an empty rest together show that the whole report was well-formed messages with nothing left
// over. The checks are EXPECT, since ASSERT can't be used in a function that returns a value; a
// bad report still returns here and is stopped by the caller's size check.
std::vector<json> cut(std::string text)
{
    std::vector<json> out;
    const auto r = rtmsg::splitMessages(text, out);
    EXPECT_GE(r.count, 0);
    EXPECT_TRUE(text.empty());
    return out;
}

// Keeps the report's order, which the tests rely on when they index the result. The header is
// dereferenced unchecked, so each message must have one that parses.
std::vector<json> withFid(const std::vector<json>& all, RtFid fid)
{
    std::vector<json> out;
    for (const auto& m : all)
        if (rtmsg::parseHeader(m)->fid == fidByte(fid))
            out.push_back(m);
    return out;
}

// The side comes first, then the channel within it: "0+0" is the input, "1+0" the first output,
// "1+1" the second. Throws if the message has no "ch".
std::string channel(const json& m)
{
    return m.at("ch").get<std::string>();
}

TEST(DeviceReports, Tq508ReportCarriesBothSidesWithBypassedFiltersOff)
{
    sevra::tq508rw::TQ508SceneInfo s;
    // One bypass on each side, on opposite filters, so that a mix-up of the sides would show: a
    // bypassed filter is reported as type 0, the other side's keeps a non-zero type.
    s.inHpfBypass = 1;
    s.outLpfBypass = 1;
    s.outDelay = 480;
    s.outPeq[5].gain = -3.0f;
    const auto all = cut(sevra::tq508rw::buildReport("Speaker/TQ508RW/A1", s, {"Main", "NULL"}));
    // Must stop the test on a mismatch, because the fixed indexes 28 and 29 below would otherwise
    // run past the end.
    ASSERT_EQ(all.size(), 30u);
    for (const auto& m : all)
        EXPECT_EQ(rtmsg::parseHeader(m)->composeAddr, "Speaker/TQ508RW/A1");

    const auto hpf = withFid(all, RtFid::Hpf);
    const auto lpf = withFid(all, RtFid::Lpf);
    ASSERT_EQ(hpf.size(), 2u);
    ASSERT_EQ(lpf.size(), 2u);
    EXPECT_EQ(rtmsg::parseHlpf(hpf[0]).type, 0);
    EXPECT_NE(rtmsg::parseHlpf(hpf[1]).type, 0);
    EXPECT_NE(rtmsg::parseHlpf(lpf[0]).type, 0);
    EXPECT_EQ(rtmsg::parseHlpf(lpf[1]).type, 0);
    EXPECT_EQ(channel(hpf[0]), "0+0");
    EXPECT_EQ(channel(hpf[1]), "1+0");

    // Input bands come first and the numbering restarts for the output: four input bands take
    // indexes 0 to 3, so output band 5 is at 4 + 5 = 9.
    const auto peq = withFid(all, RtFid::Peq);
    ASSERT_EQ(peq.size(), 10u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rtmsg::parsePeq(peq[i]).eqid, i);
    EXPECT_EQ(rtmsg::parsePeq(peq[9]).eqid, 5);
    EXPECT_FLOAT_EQ(rtmsg::parsePeq(peq[9]).gain, -3.0f);
    EXPECT_EQ(rtmsg::parseDelay(withFid(all, RtFid::Delay).at(0)), 480u);

    // Compared as an ordered list over both sides, so moving a bypass message fails the test as
    // much as losing one.
    std::vector<uint8_t> blocks;
    for (const auto& m : withFid(all, RtFid::Bypass))
        blocks.push_back(rtmsg::parseBypass(m).block);
    EXPECT_EQ(blocks, (std::vector<uint8_t>{15, 15, 14, 20, 21}));

    // The preset names and then the online state close the report, after all the scene values.
    EXPECT_EQ(rtmsg::parsePresetList(all[28]), (std::vector<std::string>{"Main", "NULL"}));
    EXPECT_EQ(rtmsg::parseOnline(all[29]).st, 2);
    EXPECT_EQ(rtmsg::parseOnline(all[29]).reas, 0);
}

TEST(DeviceReports, Tq61wReportsEachOutputOnItsOwnChannel)
{
    sevra::tq61w::TQ61WSceneInfo s;
    s.outLpfBypass[1] = 1;
    s.outGainDb[1] = -2.5f;
    s.inFirBypass = 1;
    const auto all = cut(sevra::tq61w::buildReport("Speaker/TQ61W/B2", s, std::vector<std::string>(20, "NULL")));
    ASSERT_EQ(all.size(), 77u);

    const auto lpf = withFid(all, RtFid::Lpf);
    ASSERT_EQ(lpf.size(), 2u);
    EXPECT_EQ(channel(lpf[0]), "1+0");
    EXPECT_NE(rtmsg::parseHlpf(lpf[0]).type, 0);
    EXPECT_EQ(channel(lpf[1]), "1+1");
    EXPECT_EQ(rtmsg::parseHlpf(lpf[1]).type, 0);
    // The input gain comes first, then one per output, so index 2 is the second output.
    const auto gains = withFid(all, RtFid::Gain);
    ASSERT_EQ(gains.size(), 3u);
    EXPECT_EQ(channel(gains[2]), "1+1");
    EXPECT_FLOAT_EQ(rtmsg::parseGain(gains[2]), -2.5f);
    EXPECT_EQ(withFid(all, RtFid::Peq).size(), 16u + 7u + 7u);
    EXPECT_EQ(withFid(all, RtFid::Fir).size(), 1u);

    std::vector<uint8_t> inputBlocks;
    for (const auto& m : withFid(all, RtFid::Bypass))
        if (channel(m) == "0+0")
            inputBlocks.push_back(rtmsg::parseBypass(m).block);
    EXPECT_EQ(inputBlocks, (std::vector<uint8_t>{15, 14, 20, 21, 22, 23, 25, 24, 18}));
    // This index counts in the unfiltered list; it hits the input's ninth block, 18, only while
    // the input's bypass messages precede those of the outputs.
    EXPECT_TRUE(rtmsg::parseBypass(withFid(all, RtFid::Bypass)[8]).on); // FIR
}

TEST(DeviceReports, FoundHeaderAndRouteComeFromThePathAndTheEntry)
{
    // The last two arguments differ so that swapping them would show: 3 ends up in pid, 2 in oc.
    const auto h = sevra::foundDeviceHeader("Speaker/TQ61W/FAKE-1", "Left", 3, 2);
    EXPECT_EQ(h->ty1, "Speaker");
    EXPECT_EQ(h->ty2, "TQ61W");
    EXPECT_EQ(h->addr, "FAKE-1");
    EXPECT_EQ(h->name, "Left");
    EXPECT_EQ(h->pid, 3);
    EXPECT_EQ(h->ic, 1);
    EXPECT_EQ(h->oc, 2);
    EXPECT_EQ(h->stat, 0);
    EXPECT_FALSE(h->vir);

    sevra::McastRxInfo e;
    // id, rxSlot and chNum all differ, so taking the wrong one for a route channel would be
    // noticed.
    e.id = 4;
    e.rxSlot = 1;
    e.chNum = 2;
    e.dstPort = 5004;
    e.srcIp = "192.168.1.5";
    e.dstIp = "239.69.1.2";
    const auto r = sevra::streamRouteOf(e, "Speaker/TQ61W/FAKE-1");
    EXPECT_TRUE(r.is_route);
    EXPECT_EQ(r.s_ch, 1);
    EXPECT_EQ(r.r_ch, 4);
    EXPECT_EQ(r.recv_addr, "Speaker/TQ61W/FAKE-1");
    ASSERT_TRUE(r.stream);
    // The port beside the source address is dstPort; the multicast address follows without one.
    EXPECT_EQ(r.stream->devaddr, "192.168.1.5:5004<-F:239.69.1.2");
}

TEST(SceneDump, DumpsHoldTheirHeadingsAndTabLedLines)
{
    sevra::McastRxInfo e;
    e.chNum = 2;
    e.dstPort = 5004;
    e.sampleByteNum = 3;
    e.rtpTsOffset = 12345;
    e.srcIp = "192.168.1.5";
    e.dstIp = "239.69.1.2";
    EXPECT_EQ(sevra::tq508rw::sdpInfoText(e), ">>> SDP INFO\nCaddr:192.168.1.5:5004\nMcastIp:239.69.1.2\n"
                                              "Channel Counts:2\nsampleByteNum:3\nmediaclk:12345\n");

    sevra::tq508rw::TQ508SceneInfo s508;
    s508.inPeq[1].freq = 200.0f;
    const std::string d508 = sevra::tq508rw::dumpScene(s508);
    // rfind with position 0 can match only at the start, so this is a prefix check.
    EXPECT_EQ(d508.rfind("\n============= IN1 dats: ============\n\tmute=0\n", 0), 0u);
    EXPECT_NE(d508.find("\tPEQ[1]: Freq=200.000000, Gain=0.000000, Q=0.700000, Type=0\n"), std::string::npos);
    EXPECT_NE(d508.find("============= OUT1 dats: =============\n"), std::string::npos);
    EXPECT_NE(d508.find("\tLimit: Th=-40.000000\n"), std::string::npos);
    const std::string end508 = "============= REPORT END: =============\n\n";
    // If the dump were shorter than the ending, the subtraction would wrap around and substr would
    // throw.
    EXPECT_EQ(d508.substr(d508.size() - end508.size()), end508);

    const std::string d61 = sevra::tq61w::dumpScene(sevra::tq61w::TQ61WSceneInfo());
    EXPECT_NE(d61.find("\tsigGen bypass=1\n"), std::string::npos);
    EXPECT_NE(d61.find("\tFir: taps=512, fir_type=3\n"), std::string::npos);
    EXPECT_NE(d61.find("============= OUT2 dats: =============\n"), std::string::npos);
    // Unlike the TQ508RW dump, this one ends without a blank line.
    const std::string end61 = "Type=0\n============= REPORT END: =============\n";
    EXPECT_EQ(d61.substr(d61.size() - end61.size()), end61);
}

} // namespace
