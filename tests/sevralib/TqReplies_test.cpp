// Reply decoders of the TQ device protocol: good replies, bad replies and device heads.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include <nlohmann/json.hpp>

#include "backends/sevralib/tq/TqReplies.h"
#include "backends/sevralib/tq/TqRequests.h"
#include "backends/sevralib/tq/TqValues.h"

using namespace sevra;
using nlohmann::json;

namespace {

json parse(const char* text)
{
    // Throws on malformed text, so a mistake in a test literal fails its test and never reaches a
    // decoder.
    return json::parse(text);
}

// Every decoder by name, reduced to (ok, error) for the failure tables.
using Outcome = std::pair<bool, std::string>;
// The decoders return a different Decoded<T> each. Keeping only the flag and the error text gives
// them one common type, so they fit into a single map.
template <class T>
Outcome outcome(const Decoded<T>& d)
{
    return {d.ok, d.error};
}

const std::map<std::string, std::function<Outcome(const json&)>>& decoders()
{
    // Built on the first call and shared afterwards. The entries with counts, such as "bools 8+2",
    // run the same decoder with a required number of inputs and outputs. Without counts it accepts
    // arrays of any length, and missing ones too.
    static const std::map<std::string, std::function<Outcome(const json&)>> all{
        {"val", [](const json& j) { return outcome(decodeVal(j)); }},
        {"comp", [](const json& j) { return outcome(decodeComp(j)); }},
        {"limit", [](const json& j) { return outcome(decodeLimit(j)); }},
        {"objInt", [](const json& j) { return outcome(decodeObjInt(j)); }},
        {"feedback", [](const json& j) { return outcome(decodeFeedback(j)); }},
        {"hpf", [](const json& j) { return outcome(decodeHpf(j)); }},
        {"lpf", [](const json& j) { return outcome(decodeLpf(j)); }},
        {"gate", [](const json& j) { return outcome(decodeNoiseGate(j)); }},
        {"sigGen", [](const json& j) { return outcome(decodeGainDb(j)); }},
        {"eq", [](const json& j) { return outcome(decodeBorderEq(j)); }},
        {"bools", [](const json& j) { return outcome(decodeBoolArrays(j)); }},
        {"bools 8+2", [](const json& j) { return outcome(decodeBoolArrays(j, 8, 2)); }},
        {"gains", [](const json& j) { return outcome(decodeGains(j)); }},
        {"levels", [](const json& j) { return outcome(decodeLevels(j)); }},
        {"levels 8+1", [](const json& j) { return outcome(decodeLevels(j, 8, 1)); }},
        {"mcast", [](const json& j) { return outcome(decodeMcastRx(j)); }},
        {"nameArr", [](const json& j) { return outcome(decodeNameArr(j)); }},
        {"name", [](const json& j) { return outcome(decodeName(j)); }},
        {"config", [](const json& j) { return outcome(decodeConfig(j)); }},
        {"head508", [](const json& j) { return outcome(tq508rw::decodeDevHead(j)); }},
        {"head61", [](const json& j) { return outcome(tq61w::decodeDevHead(j)); }},
    };
    return all;
}

// Used as the good reply in the head tests and in the mutation test, so it has to stay decodable.
// The numbers are strings, as the device sends them.
const char* kHead = R"({"devId":"A1","ip":"192.168.1.5","name":"Hall TQ508RW","ops":"iAmVantris","port":"5004",
                        "sampleByteNum":"3","sampleRate":"48000"})";

// Places the FIR object where decodeConfig() looks for it, at
// config.nodeArr[0].obj.portArr[4].procArr[5].obj. The four empty ports and five empty blocks in
// front only bring the indexes to 4 and 5, which match the input address and FIR block used in the
// requests.
std::string fullConfig(const std::string& firObj)
{
    std::string procs;
    for (int i = 0; i < 5; ++i)
        procs += R"({"obj":{}},)";
    std::string ports;
    for (int i = 0; i < 4; ++i)
        ports += R"({"procArr":[]},)";
    return R"({"config":{"nodeArr":[{"obj":{"portArr":[)" + ports + R"({"procArr":[)" + procs + R"({"obj":)" + firObj +
           R"(}]}]}}]},"ops":"getConfig"})";
}

} // namespace

TEST(TqReplies, BlockValues)
{
    auto val =
        decodeVal(parse(R"({"nodeId":"0","ops":"getBorderProcBypass","portIndex":"4","procIndex":"9","val":"1"})"));
    ASSERT_TRUE(val) << val.error;
    EXPECT_EQ(val.value.head.portIndex, 4);
    EXPECT_FALSE(val.value.head.isOutput);
    EXPECT_TRUE(val.value.value);
    // This reply has neither nodeId nor ops and still decodes, so the decoder relies on portIndex
    // and val alone.
    EXPECT_FALSE(decodeVal(parse(R"({"portIndex":"0","val":"0"})")).value.value);

    auto comp = decodeComp(parse(R"({"obj":{"attackMs":"10.000000","kneeDb":"0","ratio":"4.000000",
        "releaseMs":"100.000000","trigDb":"-20.000000"},"portIndex":"1"})"));
    ASSERT_TRUE(comp) << comp.error;
    EXPECT_EQ(comp.value.head.portIndex, 1);
    EXPECT_EQ(sevra::byValue(comp.value.value.attackMs), 10.0f);
    EXPECT_EQ(sevra::byValue(comp.value.value.releaseMs), 100.0f);
    EXPECT_EQ(sevra::byValue(comp.value.value.trigDb), -20.0f);
    EXPECT_EQ(sevra::byValue(comp.value.value.ratio), 4.0f);

    // The reply carries only limitDb, and the decoder stores it as the trigger level. The times of
    // 100 and the ratio of 1 checked below are values it fills in itself.
    auto limit = decodeLimit(parse(R"({"obj":{"limitDb":"-6.5"},"portIndex":"0"})"));
    ASSERT_TRUE(limit) << limit.error;
    EXPECT_EQ(sevra::byValue(limit.value.value.trigDb), -6.5f);
    EXPECT_EQ(sevra::byValue(limit.value.value.attackMs), 100.0f);
    EXPECT_EQ(sevra::byValue(limit.value.value.releaseMs), 100.0f);
    EXPECT_EQ(sevra::byValue(limit.value.value.ratio), 1.0f);

    // The delay is the largest 32-bit unsigned value and must not be cut. maxNum is no number at
    // all, and the decode succeeds because that member is not read.
    auto delay = decodeObjInt(parse(R"({"obj":{"delayNum":"4294967295","maxNum":"x"},"portIndex":"0"})"));
    ASSERT_TRUE(delay) << delay.error;
    EXPECT_EQ(delay.value.value, 4294967295u);

    // Only the shifts 3, 5 and 7 have a level of their own, namely 1, 2 and 3. The remaining
    // samples, 4, 0 and -7, lie between and below them and fall back to level 1 without an error.
    for (auto [shift, level] : {std::pair{"3", 1}, {"5", 2}, {"7", 3}, {"4", 1}, {"0", 1}, {"-7", 1}}) {
        auto fb = decodeFeedback(json{{"obj", {{"freqShift", shift}}}, {"portIndex", "4"}});
        ASSERT_TRUE(fb) << fb.error;
        EXPECT_EQ(fb.value.value, level) << shift;
    }

    // The device echoes the times in the "%f" form the encoder sends; integers read their prefix.
    auto gate = decodeNoiseGate(
        parse(R"({"obj":{"closeMs":"20.000000","openMs":"10.000000","trigDb":"-70.5"},"portIndex":"4"})"));
    ASSERT_TRUE(gate) << gate.error;
    EXPECT_EQ(sevra::byValue(gate.value.value.trigDb), -70.5f);
    EXPECT_EQ(sevra::byValue(gate.value.value.openMs), 10);
    EXPECT_EQ(sevra::byValue(gate.value.value.closeMs), 20);

    auto sig = decodeGainDb(parse(R"({"obj":{"freq":"1000","gainDb":"-20.000000","mode":"1"},"portIndex":"4"})"));
    ASSERT_TRUE(sig) << sig.error;
    EXPECT_EQ(sig.value.value.mode, 1);
    EXPECT_EQ(sevra::byValue(sig.value.value.freq), 1000);
    EXPECT_EQ(sevra::byValue(sig.value.value.gainDb), -20.0f);
}

TEST(TqReplies, FiltersFillTheirHalfOfThePair)
{
    // Type 2 with order 4 is filter code 10. The same reply goes through both decoders and each
    // accepts it, although isHpf is "1". So the caller decides by its choice of decoder which half
    // the values belong to.
    const json reply = parse(R"({"nodeId":"0","obj":{"freq0":"80.000000","isHpf":"1","order":"4","type":"2"},
        "ops":"getBorderProc","portIndex":"4","procIndex":"1"})");
    auto hp = decodeHpf(reply);
    ASSERT_TRUE(hp) << hp.error;
    EXPECT_EQ(hp.value.value.hpfCode, 10);
    EXPECT_EQ(sevra::byValue(hp.value.value.hpfFreq), 80.0f);
    // The half that the reply says nothing about gets code 1 and the far end of the band: 20000 Hz
    // for the low-pass here, and 20 Hz for the high-pass in the opposite case below.
    EXPECT_EQ(hp.value.value.lpfCode, 1);
    EXPECT_EQ(sevra::byValue(hp.value.value.lpfFreq), 20000.0f);

    auto lp = decodeLpf(reply);
    ASSERT_TRUE(lp) << lp.error;
    EXPECT_EQ(lp.value.value.lpfCode, 10);
    EXPECT_EQ(sevra::byValue(lp.value.value.lpfFreq), 80.0f);
    EXPECT_EQ(lp.value.value.hpfCode, 1);
    EXPECT_EQ(sevra::byValue(lp.value.value.hpfFreq), 20.0f);

    // Every code the encoder writes decodes back to itself.
    for (uint8_t code = 1; code <= 10; ++code) {
        // The last argument makes this a set request, so it carries the obj that a reply would
        // have and can be fed straight to the decoder. The loop covers codes 1 to 10; code 0 is
        // not part of this round trip.
        const json sent = json::parse(encodeHpf("1", inputAddr(), 100.0, code, true));
        auto back = decodeHpf(sent);
        ASSERT_TRUE(back) << back.error;
        EXPECT_EQ(back.value.value.hpfCode, code);
    }
}

TEST(TqReplies, PeqBand)
{
    auto eq = decodeBorderEq(parse(R"({"eqIndex":"6","nodeId":"2","obj":{"dbGain":"-3.5","freq0":"1000.0",
        "qBwS":"1.000000","type":"2"},"ops":"getBorderEq","portIndex":"1","procIndex":"1"})"));
    ASSERT_TRUE(eq) << eq.error;
    EXPECT_EQ(eq.value.head.portIndex, 1);
    EXPECT_EQ(eq.value.value.band, 6);
    EXPECT_EQ(eq.value.value.type, 2);
    EXPECT_EQ(sevra::byValue(eq.value.value.freq), 1000.0f);
    EXPECT_EQ(sevra::byValue(eq.value.value.gain), -3.5f);
    // The device sends a bandwidth in octaves, not a Q. With N octaves Q is sqrt(2^N) / (2^N - 1),
    // so one octave gives 1.414 / 1.
    EXPECT_NEAR(sevra::byValue(eq.value.value.q), 1.414f, 0.001f);

    // A band sent with Q 0.7 comes back as Q 0.7.
    PeqBand band;
    band.q = 0.7f;
    // The Q is turned into a bandwidth on the way out and back again on the way in. The text form
    // and float arithmetic lose a little, hence a tolerance and no exact match.
    auto back = decodeBorderEq(json::parse(encodeBorderEq("0", inputAddr(), band, true)));
    ASSERT_TRUE(back) << back.error;
    EXPECT_NEAR(sevra::byValue(back.value.value.q), 0.7f, 1e-4f);

    // A bandwidth of 0 or below would give an infinite or negative Q.
    for (const char* bw : {"0", "-1.5", "0.000000"}) {
        auto d = decodeBorderEq(json{{"eqIndex", "0"},
                                     {"portIndex", "4"},
                                     {"obj", {{"dbGain", "0"}, {"freq0", "100"}, {"qBwS", bw}, {"type", "0"}}}});
        ASSERT_TRUE(d) << d.error;
        // Such a band is still accepted, with its Q held at the maximum, so one odd bandwidth does
        // not make the whole reply fail.
        EXPECT_NEAR(sevra::byValue(d.value.value.q), kMaxQ, 0.01f) << bw;
    }
}

TEST(TqReplies, PortArrays)
{
    const json mute = parse(R"({"inArr":["0","0","0","0","1","0","0","0"],"ops":"getMute","outArr":["1","0"]})");
    auto list = decodeBoolArrays(mute, 8, 2);
    ASSERT_TRUE(list) << list.error;
    ASSERT_EQ(list.value.size(), 10u);
    // Inputs come first and outputs follow in the same list, but portIndex starts at 0 again for
    // the outputs. With 8 inputs, entry 8 is output 0 and entry 9 is output 1. Only isOutput tells
    // input 0 from output 0.
    EXPECT_EQ(list.value[4].head.portIndex, 4);
    EXPECT_FALSE(list.value[4].head.isOutput);
    EXPECT_EQ(list.value[4].value, 1);
    EXPECT_EQ(list.value[8].head.portIndex, 0);
    EXPECT_TRUE(list.value[8].head.isOutput);
    EXPECT_EQ(list.value[8].value, 1);
    EXPECT_EQ(list.value[9].value, 0);

    // Any non-zero switch is on.
    auto on = decodeBoolArrays(parse(R"({"inArr":["7","-1"]})"));
    ASSERT_TRUE(on) << on.error;
    EXPECT_EQ(on.value[0].value, 1);
    EXPECT_EQ(on.value[1].value, 1);

    // A null inArr counts as no inputs, so the first entry of the list is already output 0. Code
    // that reads the list must use the head of an entry and not its position.
    auto gains = decodeGains(parse(R"({"inArr":null,"outArr":["-3.5","6"]})"));
    ASSERT_TRUE(gains) << gains.error;
    ASSERT_EQ(gains.value.size(), 2u);
    EXPECT_EQ(gains.value[0].value, -3.5f);
    EXPECT_TRUE(gains.value[1].head.isOutput);
    EXPECT_EQ(gains.value[1].head.portIndex, 1);

    auto levels = decodeLevels(parse(R"({"inArr":["-inf","-75","-12.5","0","-60"],"outArr":["12"]})"));
    ASSERT_TRUE(levels) << levels.error;
    // Levels are whole numbers with a floor of -60: "-inf" and -75 both become -60. -12.5 loses
    // its fraction and gives -12, not -13. The last entry is the output, which shows that positive
    // levels pass unchanged.
    const std::vector<int32_t> expected = {-60, -60, -12, 0, -60, 12};
    ASSERT_EQ(levels.value.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(levels.value[i].value, expected[i]) << i;

    // Without required counts a reply that has no arrays is a success with an empty list. The
    // "8+1" variant in the failure table turns missing entries into an error.
    auto none = decodeLevels(parse(R"({"ops":"getVolumeDb"})"));
    ASSERT_TRUE(none) << none.error;
    EXPECT_TRUE(none.value.empty());
}

TEST(TqReplies, PresetNames)
{
    auto names = decodeNameArr(parse(R"({"nameArr":["01_Main","00_x","03_A_B","0_"],"ops":"getConfigNameArr"})"));
    ASSERT_TRUE(names) << names.error;
    // The list has 20 entries whatever the reply holds, and preset number n is stored at index n -
    // 1. "01_Main" goes to index 0 and "03_A_B" to index 2, split at the first underscore only.
    // Number 0 has no place, so "00_x" and "0_" are passed over, and places without a name read
    // "NULL".
    ASSERT_EQ(names.value.size(), 20u);
    for (size_t i = 0; i < 20; ++i)
        EXPECT_EQ(names.value[i], i == 0 ? "Main" : i == 2 ? "A_B" : "NULL") << i;

    // Number 20 fills the last place, and 21 is passed over without an error. "12_" names preset
    // 12 with an empty text, which differs from "NULL", the mark of a place the reply did not
    // mention.
    auto edges = decodeNameArr(parse(R"({"nameArr":["20_Last","21_Over","7","12_"]})"));
    ASSERT_TRUE(edges) << edges.error;
    EXPECT_EQ(edges.value[19], "Last");
    EXPECT_EQ(edges.value[6], "7"); // no "_": the whole text is number and name
    EXPECT_EQ(edges.value[11], "");

    struct Case {
        const char* reply;
        int32_t id;
        const char* name;
    };
    // Here an empty name is valid and means id 0. "7" without an underscore gives id 7 and an
    // empty name, unlike decodeNameArr() above, which keeps "7" as the name as well.
    const Case cases[] = {
        {R"({"name":"03_Live","ops":"getDefaultFile"})", 3, "Live"},
        {R"({"name":"12_Show_2"})", 12, "Show_2"},
        {R"({"name":""})", 0, ""},
        {R"({"name":"7"})", 7, ""},
        {R"({"name":"0_"})", 0, ""},
    };
    for (const auto& c : cases) {
        auto p = decodeName(parse(c.reply));
        ASSERT_TRUE(p) << c.reply << " " << p.error;
        EXPECT_EQ(p.value.id, c.id) << c.reply;
        EXPECT_EQ(p.value.name, c.name) << c.reply;
    }
}

TEST(TqReplies, MulticastReceiveEntry)
{
    auto rx = decodeMcastRx(parse(R"({"arr":[{"id":"2","rtpChIdArr":["-1","-1","5"],"sdp":{"chNum":"8",
        "dstIp":"239.69.1.2","dstPort":"5004","rtpTsOffset":"4294967295","sampleByteNum":"3","srcIp":"192.168.1.5"}},
        {"id":"9"}],"ops":"getAllMcastRx"})"));
    ASSERT_TRUE(rx) << rx.error;
    EXPECT_EQ(rx.value.id, 2);
    // The slot is the position of the entry that is not "-1", so the array -1, -1, 5 gives 2 and
    // not 5.
    EXPECT_EQ(rx.value.rxSlot, 2);
    // Only the first element of arr is decoded. The second one has no sdp, and that causes no
    // error.
    EXPECT_EQ(rx.value.chNum, 8);
    EXPECT_EQ(rx.value.dstPort, 5004u);
    EXPECT_EQ(sevra::byValue(rx.value.sampleByteNum), 3u);
    EXPECT_EQ(rx.value.rtpTsOffset, 4294967295u);
    EXPECT_EQ(rx.value.srcIp, "192.168.1.5");
    EXPECT_EQ(rx.value.dstIp, "239.69.1.2");

    // An empty list is a success with default values, and its slot is 0. The slot alone therefore
    // does not show that something is received, since 0 is also a real position.
    auto empty = decodeMcastRx(parse(R"({"arr":[]})"));
    ASSERT_TRUE(empty) << empty.error;
    EXPECT_EQ(empty.value.id, 0);
    EXPECT_EQ(empty.value.rxSlot, 0);
    EXPECT_TRUE(empty.value.srcIp.empty());

    auto noSlot = decodeMcastRx(parse(R"({"arr":[{"id":"1","rtpChIdArr":["-1"],"sdp":{"chNum":"2","dstIp":"",
        "dstPort":"0","rtpTsOffset":"0","sampleByteNum":"0","srcIp":""}}]})"));
    ASSERT_TRUE(noSlot) << noSlot.error;
    // When all channel ids are "-1" the slot is -1, so a caller must check it before using it as
    // an index.
    EXPECT_EQ(noSlot.value.rxSlot, -1);
}

TEST(TqReplies, Configuration)
{
    // decodeConfig() prints a line when the reply has no configuration. The capture keeps it out
    // of the test output and lets the next check compare it, including its 49 stars. It has to
    // start before the call.
    testing::internal::CaptureStdout();
    auto none = decodeConfig(parse(R"({"ops":"getConfig"})"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "No config" + std::string(49, '*') + "\n");
    ASSERT_TRUE(none) << none.error;
    // A missing configuration is not a failure. The decode succeeds, and only this special type
    // marks the result, so a caller that looks at the success flag alone would take the default
    // block for the device's own.
    EXPECT_EQ(none.value.fir.firType, kNoConfigFirType);
    EXPECT_EQ(sevra::byValue(none.value.fir.taps), 512u);
    EXPECT_EQ(sevra::byValue(none.value.fir.maxTaps), 1024u);
    // The default block is a unit impulse of 512 taps, so it would pass the signal unchanged if it
    // were used.
    EXPECT_EQ(sevra::byValue(none.value.fir.coeff[0]), 1.0f);
    EXPECT_EQ(sevra::byValue(none.value.fir.coeff[1]), 0.0f);

    // The array has four coefficients but taps says 3, so the fourth, "9", must not show up in the
    // block.
    auto cfg = decodeConfig(json::parse(fullConfig(R"({"arr":["0.5","-0.25","0.125","9"],"attDb":"30",
        "firType":"3","freq0":"40","freq1":"8000","maxTaps":"1024","taps":"3","winType":"2"})")));
    ASSERT_TRUE(cfg) << cfg.error;
    const FirBlock& f = cfg.value.fir;
    EXPECT_EQ(f.firType, 3);
    EXPECT_EQ(f.winType, 2);
    EXPECT_EQ(sevra::byValue(f.taps), 3u);
    EXPECT_EQ(sevra::byValue(f.freq0), 40.0f);
    EXPECT_EQ(sevra::byValue(f.freq1), 8000.0f);
    EXPECT_EQ(sevra::byValue(f.attDb), 30.0f);
    EXPECT_EQ(sevra::byValue(f.coeff[0]), 0.5f);
    EXPECT_EQ(sevra::byValue(f.coeff[2]), 0.125f);
    EXPECT_EQ(sevra::byValue(f.coeff[3]), 0.0f); // beyond taps: not read

    // More taps than the block holds: 512, and never more coefficients than that.
    std::string arr = "[";
    // Builds the strings "0" to "599", so each coefficient equals its own index and a shifted read
    // would be noticed at once.
    for (int i = 0; i < 600; ++i)
        arr += std::string(i ? "," : "") + "\"" + std::to_string(i) + "\"";
    arr += "]";
    auto big = decodeConfig(json::parse(fullConfig(R"({"arr":)" + arr + R"(,"attDb":"21","firType":"3",
        "freq0":"20","freq1":"10000","maxTaps":"1024","taps":"800","winType":"0"})")));
    ASSERT_TRUE(big) << big.error;
    // The limit applied is 512 and not the maxTaps of the reply, which is 1024. Reading stops at
    // index 511, although the array goes on to 599.
    EXPECT_EQ(sevra::byValue(big.value.fir.taps), 512u);
    EXPECT_EQ(sevra::byValue(big.value.fir.coeff[511]), 511.0f);

    // Fewer coefficients than taps: the rest keep the defaults; a null list reads none.
    auto nul = decodeConfig(json::parse(fullConfig(R"({"arr":null,"attDb":"21","firType":"1",
        "freq0":"20","freq1":"10000","maxTaps":"1024","taps":"0","winType":"0"})")));
    ASSERT_TRUE(nul) << nul.error;
    EXPECT_EQ(sevra::byValue(nul.value.fir.taps), 0u);
    EXPECT_EQ(nul.value.fir.firType, 1);
    // With no taps and no list the coefficients keep their defaults, so the first one is still 1.
    EXPECT_EQ(sevra::byValue(nul.value.fir.coeff[0]), 1.0f);

    // The encoder's FIR set reads back through the same block keys.
    FirBlock sent;
    sent.taps = 2;
    sent.coeff[0] = 0.75f;
    sent.coeff[1] = -0.5f;
    // The set request holds the FIR under "obj" with the same keys the configuration uses. That
    // object can therefore be placed into a full configuration as it is, and a key changed in only
    // one of encoder and decoder would be found here.
    const json setObj = json::parse(encodeFir("5", inputAddr(), sent, true))["obj"];
    auto round = decodeConfig(json::parse(fullConfig(setObj.dump())));
    ASSERT_TRUE(round) << round.error;
    EXPECT_EQ(sevra::byValue(round.value.fir.taps), 2u);
    EXPECT_EQ(sevra::byValue(round.value.fir.coeff[1]), -0.5f);
}

TEST(TqReplies, DeviceHeads)
{
    auto h = tq508rw::decodeDevHead(parse(kHead));
    ASSERT_TRUE(h) << h.error;
    // A good reply must also yield a head object. The checks below dereference it, so the test
    // stops here if there is none.
    ASSERT_TRUE(h.value);
    EXPECT_EQ(h.value->pid, 0);
    EXPECT_EQ(sevra::byValue(h.value->port), 5004);
    EXPECT_EQ(sevra::byValue(h.value->sampleRate), 48000u);
    EXPECT_EQ(sevra::byValue(h.value->sampleByteNum), 3u);
    EXPECT_EQ(h.value->ipText(), "192.168.1.5");
    EXPECT_EQ(h.value->devIdText(), "A1");
    EXPECT_EQ(h.value->nameText(), "Hall TQ508RW");

    // Texts longer than their field are cut to the field less one byte and stay terminated.
    json longer = parse(kHead);
    // The lengths are chosen around the field sizes: the name and the ip are too long for theirs,
    // while a devId of 255 characters just fits.
    longer["name"] = std::string(300, 'n');
    longer["ip"] = std::string(100, '1');
    longer["devId"] = std::string(255, 'd');
    auto cut = tq61w::decodeDevHead(longer);
    ASSERT_TRUE(cut) << cut.error;
    // A 256-byte field keeps 255 characters and a 64-byte one keeps 63. The last byte stays zero,
    // which the direct checks of name[255] and ip[63] confirm.
    EXPECT_EQ(cut.value->nameText(), std::string(255, 'n'));
    EXPECT_EQ(cut.value->ipText(), std::string(63, '1'));
    EXPECT_EQ(cut.value->devIdText(), std::string(255, 'd'));
    EXPECT_EQ(cut.value->name[255], '\0');
    EXPECT_EQ(cut.value->ip[63], '\0');
}

TEST(TqReplies, BadRepliesAreDecodeFailures)
{
    // The expected error is only a part of the text, mostly the path of the member and the reason.
    // So the path in a message, such as obj.ratio or inArr[1], is part of what the decoders
    // promise.
    struct Case {
        const char* decoder;
        std::string reply;
        const char* error; // part of the failure text
    };
    const std::string fir =
        R"({"arr":[],"attDb":"21","firType":"3","freq0":"20","freq1":"10000","maxTaps":"1024","taps":"3","winType":"0"})";
    // Several values sit just outside a range: 2147483648 for a signed and 4294967296 for an
    // unsigned 32-bit number, 256 for mode, 70000 for a 16-bit port, and 1e39 for a float. "nan",
    // "inf" and a negative unsigned number are refused, though the standard conversions accept
    // them. "-inf " with its trailing space is not the accepted "-inf" of a level.
    const Case cases[] = {
        {"val", R"({"portIndex":"4","val":1})", "val: type must be string, but is number"},
        {"val", R"({"portIndex":"4"})", "val: missing"},
        {"val", R"({"val":"1"})", "portIndex: missing"},
        {"val", R"({"portIndex":"x","val":"1"})", "portIndex: invalid stoi argument"},
        {"val", R"({"portIndex":"2147483648","val":"1"})", "portIndex: stoi argument out of range"},
        {"val", R"(["portIndex","val"])", "cannot use operator[] with a string argument with array"},
        {"val", R"("val")", "with string"},
        {"val", R"(null)", "with null"},
        {"comp", R"({"obj":{"attackMs":"1","ratio":"nan","releaseMs":"1","trigDb":"1"},"portIndex":"0"})",
         "obj.ratio: invalid stof"},
        {"comp", R"({"obj":{"attackMs":"inf","ratio":"1","releaseMs":"1","trigDb":"1"},"portIndex":"0"})",
         "obj.attackMs: invalid stof"},
        {"comp", R"({"obj":{"attackMs":"1","ratio":"1","releaseMs":"1e39","trigDb":"1"},"portIndex":"0"})",
         "stof argument out of range"},
        {"comp", R"({"obj":{"attackMs":"1","ratio":"1","releaseMs":"1"},"portIndex":"0"})", "obj.trigDb: missing"},
        {"comp", R"({"obj":"x","portIndex":"0"})", "obj: cannot use operator[] with a string argument with string"},
        {"comp", R"({"portIndex":"0"})", "obj: missing"},
        {"limit", R"({"obj":{"limitDb":null},"portIndex":"0"})", "obj.limitDb: type must be string, but is null"},
        {"objInt", R"({"obj":{"delayNum":"-1"},"portIndex":"0"})", "stoul argument out of range"},
        {"objInt", R"({"obj":{"delayNum":"4294967296"},"portIndex":"0"})", "stoul argument out of range"},
        {"feedback", R"({"obj":{"freqShift":"abc"},"portIndex":"0"})", "invalid stoi argument"},
        {"hpf", R"({"obj":{"freq0":"80","order":"3","type":"0"},"portIndex":"4"})", "no filter for type 0 order 3"},
        {"hpf", R"({"obj":{"freq0":"80","isHpf":"1"},"portIndex":"4"})", "obj.type: missing"},
        {"lpf", R"({"obj":{"freq0":"nan","order":"2","type":"1"},"portIndex":"4"})", "obj.freq0: invalid stof"},
        {"gate", R"({"obj":{"closeMs":"1","openMs":[],"trigDb":"1"},"portIndex":"4"})",
         "obj.openMs: type must be string, but is array"},
        {"sigGen", R"({"obj":{"freq":"1","gainDb":"1","mode":"256"},"portIndex":"4"})",
         "obj.mode: stoul argument out of range"},
        {"eq", R"({"eqIndex":"300","obj":{"dbGain":"0","freq0":"1","qBwS":"1","type":"0"},"portIndex":"4"})",
         "eqIndex: stoul argument out of range"},
        {"eq", R"({"eqIndex":"1","obj":{"dbGain":"0","freq0":"1","qBwS":"nan","type":"0"},"portIndex":"4"})",
         "obj.qBwS: invalid stof"},
        {"eq", R"({"eqIndex":"1","obj":{"dbGain":"0","freq0":"1","qBwS":"1","type":"-1"},"portIndex":"4"})",
         "obj.type: stoul argument out of range"},
        {"bools", R"({"inArr":["0",1]})", "inArr[1]: type must be string, but is number"},
        {"bools", R"({"inArr":"0"})", "inArr: cannot use operator[] with a numeric argument with string"},
        {"bools 8+2", R"({"inArr":["0","0","0","0","1"],"outArr":["1","0"]})", "inArr: 5 entries, 8 needed"},
        {"bools 8+2", R"({"inArr":["0","0","0","0","0","0","0","0"],"outArr":["1"]})", "outArr: 1 entries, 2 needed"},
        {"bools 8+2", R"({"ops":"getMute"})", "inArr: 0 entries, 8 needed"},
        {"gains", R"({"outArr":["nan"]})", "outArr[0]: invalid stof"},
        {"levels", R"({"inArr":["inf"]})", "inArr[0]: invalid stoi"},
        {"levels", R"({"inArr":["-inf "]})", "inArr[0]: invalid stoi"},
        {"levels 8+1", R"({"inArr":["0","0","0","0","0","0","0","0"]})", "outArr: 0 entries, 1 needed"},
        {"mcast", R"({"ops":"getAllMcastRx"})", "arr: missing"},
        {"mcast", R"({"arr":[5]})", "arr[0]: cannot use operator[] with a string argument with number"},
        {"mcast", R"({"arr":[{"id":"1","rtpChIdArr":[-1],"sdp":{}}]})", "type must be string, but is number"},
        {"mcast",
         R"({"arr":[{"id":"1","rtpChIdArr":["-1"],"sdp":{"chNum":"1","dstIp":"","dstPort":"1","rtpTsOffset":"4294967296","sampleByteNum":"1","srcIp":""}}]})",
         "rtpTsOffset: stoul argument out of range"},
        {"nameArr", R"({"nameArr":["01_A",2]})", "nameArr[1]: type must be string, but is number"},
        {"nameArr", R"({"nameArr":["Main"]})", "nameArr[0]: invalid stoul argument"},
        {"nameArr", R"({"nameArr":null})", "nameArr: cannot use operator[] with a numeric argument with null"},
        {"name", R"({"name":"x_Live"})", "name: invalid stoi argument"},
        {"name", R"({"name":3})", "name: type must be string, but is number"},
        {"config",
         fullConfig(
             R"({"arr":[],"attDb":"21","firType":"3","freq0":"20","freq1":"10000","maxTaps":"1024","taps":"3"})"),
         "winType: missing"},
        {"config",
         fullConfig(
             R"({"arr":["1",2],"attDb":"21","firType":"3","freq0":"20","freq1":"10000","maxTaps":"1024","taps":"3","winType":"0"})"),
         "arr[1]: type must be string"},
        {"config",
         fullConfig(
             R"({"arr":"x","attDb":"21","firType":"3","freq0":"20","freq1":"10000","maxTaps":"1024","taps":"3","winType":"0"})"),
         "arr: cannot use operator[] with a numeric argument with string"},
        {"config",
         fullConfig(
             R"({"arr":[],"attDb":"21","firType":"300","freq0":"20","freq1":"10000","maxTaps":"1024","taps":"3","winType":"0"})"),
         "firType: stoul argument out of range"},
        {"config", R"({"config":{"nodeArr":[{"obj":{"portArr":[{},{},{}]}}]}})",
         "config.nodeArr[0].obj.portArr[4]: index out of range"},
        {"config", R"({"config":{"nodeArr":[]}})", "config.nodeArr[0]: index out of range"},
        {"config", R"({"config":[]})", "config: cannot use operator[] with a string argument with array"},
        {"config", R"({"config":{"nodeArr":[{"obj":{"portArr":[{},{},{},{},{"procArr":[{},{},{},{},{},"x"]}]}}]}})",
         "procArr[5]: cannot use operator[] with a string argument with string"},
        {"head508",
         R"({"devId":"A1","ip":"1.2.3.4","name":"n","port":"70000","sampleByteNum":"3","sampleRate":"48000"})",
         "port: stoul argument out of range"},
        {"head61",
         R"({"devId":"A1","ip":"1.2.3.4","name":"n","port":"1","sampleByteNum":"3","sampleRate":"4294967296"})",
         "sampleRate: stoul argument out of range"},
        {"head61", R"({"devId":7,"ip":"1.2.3.4","name":"n","port":"1","sampleByteNum":"3","sampleRate":"1"})",
         "devId: type must be string, but is number"},
        {"head508", R"({"devId":"A1","ip":"1.2.3.4","port":"1","sampleByteNum":"3","sampleRate":"1"})",
         "name: missing"},
    };
    for (const auto& c : cases) {
        Outcome o;
        // Everything runs inside the check: an unknown decoder name or a malformed reply text in
        // the table throws as well, and is reported with its row. The test stops there, because
        // the outcome would not be set.
        ASSERT_NO_THROW(o = decoders().at(c.decoder)(json::parse(c.reply))) << c.decoder << " " << c.reply;
        EXPECT_FALSE(o.first) << c.decoder << " " << c.reply;
        // A search and not a comparison, since the full text may have more before and after the
        // expected part. The text received is printed to make a mismatch readable.
        EXPECT_NE(o.second.find(c.error), std::string::npos) << c.decoder << " " << c.reply << "\n  got: " << o.second;
    }
    // A failed head decode must leave the value empty, so that a half-filled head cannot be taken
    // for a device.
    EXPECT_FALSE(tq508rw::decodeDevHead(json::parse(R"({"port":"1"})")).value) << "no head on failure";
}

TEST(TqReplies, NoMutationOfAGoodReplyThrows)
{
    // Each member of each good reply is removed or replaced by a value of every other JSON type.
    const std::vector<std::pair<std::string, std::string>> good = {
        {"val", R"({"portIndex":"4","val":"1"})"},
        {"comp", R"({"obj":{"attackMs":"1","ratio":"1","releaseMs":"1","trigDb":"1"},"portIndex":"0"})"},
        {"eq", R"({"eqIndex":"1","obj":{"dbGain":"0","freq0":"1","qBwS":"1","type":"0"},"portIndex":"4"})"},
        {"hpf", R"({"obj":{"freq0":"80","order":"2","type":"0"},"portIndex":"4"})"},
        {"bools 8+2", R"({"inArr":["0","0","0","0","1","0","0","0"],"outArr":["1","0"]})"},
        {"levels 8+1", R"({"inArr":["0","0","0","0","-inf","0","0","0"],"outArr":["1"]})"},
        {"mcast",
         R"({"arr":[{"id":"1","rtpChIdArr":["-1","2"],"sdp":{"chNum":"1","dstIp":"","dstPort":"1","rtpTsOffset":"1","sampleByteNum":"1","srcIp":""}}]})"},
        {"nameArr", R"({"nameArr":["01_A","02_B"]})"},
        {"name", R"({"name":"01_A"})"},
        {"head61", kHead},
        {"config",
         fullConfig(
             R"({"arr":["1"],"attDb":"21","firType":"3","freq0":"20","freq1":"10000","maxTaps":"1024","taps":"1","winType":"0"})")},
    };
    // Besides the other JSON types there are three strings, "nan", "-" and the empty one. They
    // have the right type but hold no usable number, so they get past the type check and test the
    // conversion behind it.
    const std::vector<json> replacements = {json(),         json(1),     json(-1.5), json(true), json::array(),
                                            json::object(), json("nan"), json("-"),  json("")};
    for (const auto& [name, text] : good) {
        const json base = json::parse(text);
        // The untouched reply has to decode first. Otherwise its variants would fail for a reason
        // that has nothing to do with the change made to them.
        ASSERT_TRUE(decoders().at(name)(base).first) << name;
        // flatten() gives one entry for each leaf value, with its JSON pointer as the key, for
        // instance /obj/type or /inArr/4. The pointer then serves to reach the same place in a
        // copy of the nested reply.
        const json flat = base.flatten();
        for (auto it = flat.begin(); it != flat.end(); ++it) {
            const json::json_pointer ptr(it.key());
            std::vector<json> variants;
            json removed = base;
            // This is a reference into removed, so the erase below changes the copy and leaves
            // base whole for the next leaf.
            json& parent = removed[ptr.parent_pointer()];
            // An array element is erased by index and an object member by name, and using the
            // wrong form throws. For /inArr/4 the last part "4" is turned into a number. Erasing
            // from an array moves the later elements down and makes it shorter, which also tests
            // the required counts.
            if (parent.is_array())
                parent.erase(std::stoul(ptr.back()));
            else
                parent.erase(ptr.back());
            variants.push_back(removed);
            for (const auto& r : replacements) {
                json v = base;
                // Assigning through the pointer replaces exactly this leaf, so each variant
                // differs from the good reply in one place. One removal and nine replacements make
                // ten variants for each leaf.
                v[ptr] = r;
                variants.push_back(v);
            }
            for (const auto& v : variants) {
                Outcome o;
                EXPECT_NO_THROW(o = decoders().at(name)(v)) << name << " " << v.dump();
                // Some variants are still valid, for example an empty "name", which decodes to id
                // 0. Success is therefore allowed, and only a failure must bring an error text
                // with it.
                if (!o.first) {
                    EXPECT_FALSE(o.second.empty()) << name << " " << v.dump();
                }
            }
        }
    }
}
