// Request encoders of the TQ device protocol against their exact texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <locale>

#include <nlohmann/json.hpp>

#include "backends/sevralib/tq/TqRequests.h"
#include "common/NumberText.h"

using namespace sevra;
using nlohmann::json;

namespace {

// Arguments follow the order attack, release, threshold, ratio; all four are floats, so a swapped
// pair still compiles and shows only in the expected text. The compressor, expander and limiter
// rows share this helper. The limiter sends just one of the values: drc(1, 2, -6.5f, 3) becomes
// "limitDb":"-6.500000" and the other three don't appear.
DrcValues drc(float attack, float release, float trig, float ratio)
{
    DrcValues v;
    v.attackMs = attack;
    v.releaseMs = release;
    v.trigDb = trig;
    v.ratio = ratio;
    return v;
}

// The tap count is set apart from the number of coefficients, so a row can make them disagree:
// fir(2, {0.5f, -0.25f, 9.0f}) stores three values but declares two, and the expected array ends
// before the 9. The copy has no bounds check, so the list must fit into the coeff array.
FirBlock fir(uint32_t taps, std::initializer_list<float> coeffs)
{
    FirBlock b;
    b.taps = taps;
    size_t i = 0;
    for (float c : coeffs)
        b.coeff[i++] = c;
    return b;
}

using Summary = kyv::aes67_summary;

// One row pairs an encoder's result with the literal it must equal. The text is owned because
// encoders return temporaries, while the other two members point at string literals and need no
// copy.
struct Golden {
    const char* what;
    std::string text;
    const char* expected;
};

// Builds the whole table anew at each call, so the tests that loop over it share no state. A row
// added here is picked up by both of them, which means its text must match exactly and must also
// parse as JSON.
std::vector<Golden> goldenTexts()
{
    // The address decides how a request names its target. The input gives nodeId "0" with
    // portIndex "4", the outputs give nodeId "2" with their own index. For mute, gain and polarity
    // it also selects the member name, "inArr" for the input and "outArr" for an output.
    const ProcAddr in = inputAddr();
    const ProcAddr out0 = outputAddr(0);
    const ProcAddr out1 = outputAddr(1);
    // Open and close times are given as whole numbers here yet must appear with six decimals, 10
    // as "10.000000". The generator's frequency below is the contrary case: 1000 stays "1000".
    GateValues gate;
    gate.trigDb = -70.0f;
    gate.openMs = 10;
    gate.closeMs = 20;
    SigGenValues sig;
    sig.mode = 1;
    sig.freq = 1000;
    sig.gainDb = -20.0f;
    // Only the band number is set, since the get form sends eqIndex and no "obj"; the other fields
    // can't reach the text.
    PeqBand band;
    band.band = 2;

    // Many encoders end in a bool: true gives the set form with its values, false the get form,
    // which drops them or sends a null array. Rows also pin the mappings. Feedback levels 0, 1 and
    // 4 all give shift 3, while 2 gives 5 and 3 gives 7. Filter code 4 gives type 0 order 6, code
    // 6 type 1 order 2, code 10 type 2 order 4; codes 0 and 255 leave both members out. Preset
    // numbers are padded to two digits, 9 as "09_". The largest 32-bit and 64-bit unsigned values
    // must keep every digit.
    return {
        // The examples of the protocol description first.
        {"input compressor set", encodeComp("3", in, drc(10, 100, -20, 4), true),
         R"({"nodeId":"0","obj":{"attackMs":"10.000000","kneeDb":"0","ratio":"4.000000","releaseMs":"100.000000","trigDb":"-20.000000"},"ops":"setBorderProc","portIndex":"4","procIndex":"3"})"},
        {"input compressor get", encodeComp("3", in, drc(10, 100, -20, 4), false),
         R"({"nodeId":"0","ops":"getBorderProc","portIndex":"4","procIndex":"3"})"},
        {"mute output 1", encodeMute(out1, 1, true), R"({"ops":"setMute","outArr":[{"index":"1","val":"1"}]})"},
        {"delay input", encodeDelay("2", in, 480, true),
         R"({"nodeId":"0","obj":{"delayNum":"480","maxNum":"96000"},"ops":"setBorderProc","portIndex":"4","procIndex":"2"})"},
        {"delay output", encodeDelay("0", out0, 4294967295u, true),
         R"({"nodeId":"2","obj":{"delayNum":"4294967295","maxNum":"24000"},"ops":"setBorderProc","portIndex":"0","procIndex":"0"})"},
        {"feedback 0", encodeFeedback("4", in, 0, true),
         R"({"nodeId":"0","obj":{"freqShift":"3"},"ops":"setBorderProc","portIndex":"4","procIndex":"4"})"},
        {"feedback 1", encodeFeedback("4", in, 1, true),
         R"({"nodeId":"0","obj":{"freqShift":"3"},"ops":"setBorderProc","portIndex":"4","procIndex":"4"})"},
        {"feedback 2", encodeFeedback("4", in, 2, true),
         R"({"nodeId":"0","obj":{"freqShift":"5"},"ops":"setBorderProc","portIndex":"4","procIndex":"4"})"},
        {"feedback 3", encodeFeedback("4", in, 3, true),
         R"({"nodeId":"0","obj":{"freqShift":"7"},"ops":"setBorderProc","portIndex":"4","procIndex":"4"})"},
        {"feedback 4", encodeFeedback("4", in, 4, true),
         R"({"nodeId":"0","obj":{"freqShift":"3"},"ops":"setBorderProc","portIndex":"4","procIndex":"4"})"},
        {"high-pass off, output 1", encodeHpf("2", out1, 80.0, 255, true),
         R"({"nodeId":"2","obj":{"freq0":"80.000000","isHpf":"1"},"ops":"setBorderProc","portIndex":"1","procIndex":"2"})"},
        {"high-pass get on the input", encodeHpf("1", in, 80.0, 3, false),
         R"({"nodeId":"0","ops":"getBorderProc","portIndex":"4","procIndex":"1"})"},
        {"high-pass Linkwitz-Riley 24", encodeHpf("1", in, 120.5, 10, true),
         R"({"nodeId":"0","obj":{"freq0":"120.500000","isHpf":"1","order":"4","type":"2"},"ops":"setBorderProc","portIndex":"4","procIndex":"1"})"},
        {"low-pass Butterworth 36", encodeLpf("3", out0, 12000.0, 4, true),
         R"({"nodeId":"2","obj":{"freq0":"12000.000000","isHpf":"0","order":"6","type":"0"},"ops":"setBorderProc","portIndex":"0","procIndex":"3"})"},
        {"low-pass Bessel 12", encodeLpf("3", out0, 500.0, 6, true),
         R"({"nodeId":"2","obj":{"freq0":"500.000000","isHpf":"0","order":"2","type":"1"},"ops":"setBorderProc","portIndex":"0","procIndex":"3"})"},
        {"low-pass code 0 has no shape", encodeLpf("3", out0, 500.0, 0, true),
         R"({"nodeId":"2","obj":{"freq0":"500.000000","isHpf":"0"},"ops":"setBorderProc","portIndex":"0","procIndex":"3"})"},
        {"FIR without taps", encodeFir("5", in, fir(0, {}), true),
         R"({"nodeId":"0","obj":{"arr":null,"attDb":"21.000000","firType":"3","freq0":"20.000000","freq1":"10000.000000","maxTaps":"1024","taps":"0","winType":"0"},"ops":"setBorderProc","portIndex":"4","procIndex":"5"})"},
        {"FIR with two taps", encodeFir("5", in, fir(2, {0.5f, -0.25f, 9.0f}), true),
         R"({"nodeId":"0","obj":{"arr":["0.500000","-0.250000"],"attDb":"21.000000","firType":"3","freq0":"20.000000","freq1":"10000.000000","maxTaps":"1024","taps":"2","winType":"0"},"ops":"setBorderProc","portIndex":"4","procIndex":"5"})"},
        {"preset 9", encodeLoadFromFile(9, "A_B"), R"({"name":"09_A_B","ops":"loadFromFile"})"},
        {"preset 10", encodeLoadFromFile(10, "X"), R"({"name":"10_X","ops":"loadFromFile"})"},
        {"save preset 3", encodeSaveToFile(3, "Live"), R"({"name":"03_Live","ops":"saveToFile"})"},
        {"delete preset 12", encodeDeleteFile(12, "Show"), R"({"name":"12_Show","ops":"deleteFile"})"},
        {"bypass set", encodeProcBypass("9", in, 1, true),
         R"({"nodeId":"0","ops":"setBorderProcBypass","portIndex":"4","procIndex":"9","val":"1"})"},
        {"bypass get", encodeProcBypass("4", out1, 1, false),
         R"({"nodeId":"2","ops":"getBorderProcBypass","portIndex":"1","procIndex":"4"})"},
        {"filter bypass", encodeFilterBypass("2", out0, 0, true),
         R"({"nodeId":"2","ops":"setBorderProcBypass","portIndex":"0","procIndex":"2","val":"0"})"},
        {"limiter", encodeLimit("5", out0, drc(1, 2, -6.5f, 3), true),
         R"({"nodeId":"2","obj":{"limitDb":"-6.500000"},"ops":"setBorderProc","portIndex":"0","procIndex":"5"})"},
        {"expander", encodeComp("7", in, drc(5, 50, -60, 2), true),
         R"({"nodeId":"0","obj":{"attackMs":"5.000000","kneeDb":"0","ratio":"2.000000","releaseMs":"50.000000","trigDb":"-60.000000"},"ops":"setBorderProc","portIndex":"4","procIndex":"7"})"},
        {"noise gate times as reals", encodeNoiseGate("8", in, gate, true),
         R"({"nodeId":"0","obj":{"closeMs":"20.000000","openMs":"10.000000","trigDb":"-70.000000"},"ops":"setBorderProc","portIndex":"4","procIndex":"8"})"},
        {"signal generator", encodeSigGen("9", in, sig, true),
         R"({"nodeId":"0","obj":{"freq":"1000","gainDb":"-20.000000","mode":"1"},"ops":"setBorderProc","portIndex":"4","procIndex":"9"})"},
        {"PEQ get carries eqIndex", encodeBorderEq("1", out1, band, false),
         R"({"eqIndex":"2","nodeId":"2","ops":"getBorderEq","portIndex":"1","procIndex":"1"})"},
        {"gain set", encodeGainDb(in, -3.5, true), R"({"inArr":[{"index":"4","val":"-3.500000"}],"ops":"setGainDb"})"},
        {"gain get", encodeGainDb(in, -3.5, false), R"({"inArr":null,"ops":"getGainDb"})"},
        {"polarity set", encodeInverse(out0, 1, true), R"({"ops":"setInverse","outArr":[{"index":"0","val":"1"}]})"},
        {"polarity get", encodeInverse(out0, 1, false), R"({"ops":"getInverse","outArr":null})"},
        {"mute get", encodeMute(in, 1, false), R"({"inArr":null,"ops":"getMute"})"},
        {"level poll", encodeGetVolumeDb(ProcAddr{}), R"({"inArr":null,"ops":"getVolumeDb"})"},
        {"receive routes", encodeGetAllMcastRx(0), R"({"idStart":"0","ops":"getAllMcastRx"})"},
        {"route a stream channel",
         encodeMcastRx(outputAddr(1), outputAddr(0),
                       Summary{8, 5004, 3, 18446744073709551615u, "192.168.1.5", "239.69.1.2"}, true),
         R"({"dstChId":"0","ops":"setMcastRx","sdp":{"chNum":"8","dstIp":"239.69.1.2","dstPort":"5004","rtpTsOffset":"18446744073709551615","sampleByteNum":"3","srcIp":"192.168.1.5"},"srcChId":"1"})"},
        {"route get form", encodeMcastRx(outputAddr(1), outputAddr(2), Summary{}, false),
         R"({"idStart":"2","ops":"getAllMcastRx"})"},
        {"clear receive channel", encodeClrRxCh(outputAddr(3)), R"({"dstChId":"3","ops":"clrRxCh"})"},
        {"rename", encodeSetDevName("Hall"), R"({"name":"Hall","ops":"setDevName"})"},
        {"rename keeps UTF-8 raw", encodeSetDevName("B\xC3\xBChne"),
         "{\"name\":\"B\xC3\xBChne\",\"ops\":\"setDevName\"}"},
        {"rename drops invalid UTF-8",
         encodeSetDevName("A\xFF"
                          "B"),
         R"({"name":"AB","ops":"setDevName"})"},
        {"rename escapes quotes", encodeSetDevName("a\"}b"), R"({"name":"a\"}b","ops":"setDevName"})"},
        {"current preset", encodeGetDefaultFile(), R"({"ops":"getDefaultFile"})"},
        {"preset names", encodeGetConfigNameArr(), R"({"ops":"getConfigNameArr"})"},
        {"discovery", encodeWhoIs(), R"({"devId":"","ops":"whoIsVantris"})"},
        {"configuration", encodeGetConfig("A1"), R"({"devId":"A1","ops":"getConfig","uiTag":"dspUiTag"})"},
    };
}

} // namespace

// Compares whole strings, so spacing, member order and number format all count. EXPECT_EQ lets the
// loop go on after a mismatch, and the row's label tells which request differs.
TEST(TqRequests, GoldenTexts)
{
    for (const auto& g : goldenTexts())
        EXPECT_EQ(g.text, g.expected) << g.what;
}

TEST(TqRequests, MembersAreInByteOrderOfTheirNames)
{
    for (const auto& g : goldenTexts()) {
        // Parsing throws on malformed JSON, and on invalid UTF-8 too, so the rename rows with raw
        // bytes are also checked for being readable by a parser.
        const json j = json::parse(g.text);
        std::string last;
        for (auto it = j.begin(); it != j.end(); ++it) {
            EXPECT_LT(last, it.key()) << g.what;
            last = it.key();
        }
        // A value is a string unless it is an array, an object under "obj" or "sdp", or the null of a get.
        for (auto it = j.begin(); it != j.end(); ++it)
            EXPECT_TRUE(it->is_string() || it->is_array() || it->is_null() || it.key() == "obj" || it.key() == "sdp")
                << g.what;
    }
}

TEST(TqRequests, PeqBandCarriesTheBandwidthOfItsQ)
{
    PeqBand band;
    band.band = 3;
    band.type = 2;
    band.freq = 1000.0f;
    band.gain = -3.5f;
    band.q = 1.41f;
    const std::string text = encodeBorderEq("0", inputAddr(), band, true);
    const json j = json::parse(text);
    // The bandwidth digits are lifted from the parsed text and put back into the expected string.
    // Everything around them is thus compared exactly, while the computed number itself is judged
    // by tolerance below.
    EXPECT_EQ(text, R"({"eqIndex":"3","nodeId":"0","obj":{"dbGain":"-3.500000","freq0":"1000.000000","qBwS":")" +
                        j["obj"]["qBwS"].get<std::string>() +
                        R"(","type":"2"},"ops":"setBorderEq","portIndex":"4","procIndex":"0"})");
    // With bandwidth in octaves as 2 / ln 2 * asinh(1 / (2Q)), Q 1.41 gives asinh(0.3546) =
    // 0.3476, times 2.885 = 1.003.
    EXPECT_NEAR(std::stod(j["obj"]["qBwS"].get<std::string>()), 1.003, 0.002);
}

// Fixed points check each direction by itself, because a round trip alone would also pass if both
// functions shared the same wrong formula. One octave gives Q = sqrt(2) / (2 - 1) = 1.414.
TEST(TqRequests, BandwidthAndQConvertBothWays)
{
    EXPECT_NEAR(bandwidthFromQ(0.7f), 1.917f, 0.001f);
    EXPECT_NEAR(bandwidthFromQ(1.41f), 1.003f, 0.002f);
    EXPECT_NEAR(qFromBandwidth(1.917f), 0.7f, 0.001f);
    EXPECT_NEAR(qFromBandwidth(1.0f), 1.414f, 0.001f);
    // The tolerance is relative, 0.1 % of Q: about 0.0003 at 0.31 and 0.019 at 19.4. The samples
    // have to stay within the range qFromBandwidth clamps to, or they would not come back.
    for (float q : {0.31f, 0.5f, 0.7f, 2.0f, 10.0f, 19.4f})
        EXPECT_NEAR(qFromBandwidth(bandwidthFromQ(q)), q, q * 1e-3f) << q;
}

TEST(TqRequests, QAndBandwidthOutsideTheValidRangeAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Infinity counts as invalid and takes the widest band, unlike the finite 1e30 further down,
    // which takes the narrowest.
    const float inf = std::numeric_limits<float>::infinity();
    // A Q that would divide by zero or give nan is sent as the widest band the editor offers.
    for (float q : {0.0f, -1.0f, nan, inf, -inf})
        EXPECT_EQ(bandwidthFromQ(q), bandwidthFromQ(kMinQ)) << q;
    // A Q so high that its bandwidth rounds to 0 is sent as the narrowest band.
    EXPECT_EQ(bandwidthFromQ(1e30f), minBandwidth());
    // Ties the two limits together: the narrowest bandwidth must convert back to the highest Q.
    // The tolerance absorbs float rounding on the way.
    EXPECT_NEAR(qFromBandwidth(minBandwidth()), kMaxQ, 0.01f);
    // A tiny positive Q still gives a finite bandwidth.
    EXPECT_TRUE(std::isfinite(bandwidthFromQ(1e-30f)));
    // A small positive Q is not raised to kMinQ; its band comes out wider, about 199 octaves by
    // the formula. Squaring 1 / (2Q) = 5e29 in float would overflow.
    EXPECT_GT(bandwidthFromQ(1e-30f), bandwidthFromQ(kMinQ));
    // Invalid bandwidths go to the narrow end, the highest Q, whereas an invalid Q goes to the
    // widest band.
    for (float bw : {0.0f, -2.0f, nan, inf})
        EXPECT_NEAR(qFromBandwidth(bw), kMaxQ, 0.01f) << bw;
    // Both results are compared exactly, since a clamped value is the limit itself and not a
    // computed neighbour of it.
    EXPECT_EQ(qFromBandwidth(1000.0f), kMinQ); // Q would round to 0
    EXPECT_EQ(qFromBandwidth(1e-9f), kMaxQ);   // Q would be infinite

    PeqBand band;
    band.q = 0.0f;
    // Sends the bad Q through the encoder as well, to show that the request carries the clamped
    // bandwidth and not only that the conversion function clamps when called directly.
    const json j = json::parse(encodeBorderEq("0", inputAddr(), band, true));
    EXPECT_EQ(j["obj"]["qBwS"], numtext::fixed6(bandwidthFromQ(kMinQ)));
}

TEST(TqRequests, FirTapsAreClampedTo512)
{
    // Declares 800 taps with no coefficients; the loop then fills the array only up to kMaxCoeffs.
    // Each coefficient equals its own index, so a shifted or reordered array would show in the
    // value read at the end.
    FirBlock b = fir(800, {});
    for (uint32_t i = 0; i < FirBlock::kMaxCoeffs; ++i)
        b.coeff[i] = static_cast<float>(i);
    const json j = json::parse(encodeFir("5", inputAddr(), b, true));
    EXPECT_EQ(j["obj"]["taps"], "512");
    // ASSERT rather than EXPECT: indexing a const json array past its end is undefined, so the
    // test must stop here if the array is shorter than 512.
    ASSERT_EQ(j["obj"]["arr"].size(), 512u);
    EXPECT_EQ(j["obj"]["arr"][511], "511.000000");
}

namespace {
// Number punctuation with a comma as decimal point and dots between groups of three digits. A
// stream using it would write -1234.5 with six decimals as "-1.234,500000".
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
    char do_thousands_sep() const override { return '.'; }
};
} // namespace

TEST(TqRequests, TextIsTheSameUnderACommaLocale)
{
    // The value has more than three integer digits and a fraction, so both grouping and decimal
    // point would show if the locale leaked into the text.
    const std::string before = encodeGainDb(inputAddr(), -1234.5, true);
    // The new locale owns the facet and deletes it with its last copy, so there is no delete here.
    // The previous global locale is returned and kept for restoring.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
    const std::string after = encodeGainDb(inputAddr(), -1234.5, true);
    // Restored before the checks, so neither failure messages nor later tests in the same process
    // run under the comma locale.
    std::locale::global(old);
    EXPECT_EQ(after, before);
    // Equality with the first text alone would also hold if both were wrong in the same way, so
    // the exact text is pinned too.
    EXPECT_EQ(after, R"({"inArr":[{"index":"4","val":"-1234.500000"}],"ops":"setGainDb"})");
}
