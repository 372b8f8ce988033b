// Parameter commands on the scene records: each accepted command writes exactly its bytes, each
// refused one writes nothing and sends nothing.
#include "backends/sevralib/commands/Tq508Commands.h"
#include "backends/sevralib/commands/Tq61wCommands.h"
#include "backends/sevralib/scene/SceneBytes.h"
#include "common/rtmsg_build.h"
#include "tests/sevralib/SetterPayloads.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using setter_payloads::drc;
using setter_payloads::filter;
using setter_payloads::peq;

const std::string kPath = "Speaker/TQ61W/10.0.0.7";

// The third argument of the header tells input from output, and the second is the channel index.
RtHeader in()
{
    return RtHeader(kPath, 0, true, 1);
}
RtHeader out(int i)
{
    return RtHeader(kPath, i, false, 1);
}
// An input with a free index, used to build messages for inputs the units do not have.
RtHeader inAt(int i)
{
    return RtHeader(kPath, i, true, 1);
}

// Copies a value exactly as it lies in memory, padding and byte order included, so T must be
// trivially copyable. The scene bytes it is compared with come from the same machine.
template <typename T>
std::string raw(const T& v)
{
    std::string s(sizeof(T), '\0');
    std::memcpy(s.data(), &v, sizeof(T));
    return s;
}
std::string byte(uint8_t b)
{
    return std::string(1, static_cast<char>(b));
}
// The 14 bytes of one equalizer band: number, type and three floats. The tables below step by 14
// for each band.
std::string band(uint8_t n, uint8_t type, float f, float g, float q)
{
    sevra::PeqBand b;
    b.band = n;
    b.type = type;
    b.freq = f;
    b.gain = g;
    b.q = q;
    return raw(b);
}
// The 16 bytes of one dynamics block. Neighbouring blocks in the tables lie 16 apart, such as 101
// and 117.
std::string dyn(float a, float r, float th, float ra)
{
    sevra::DrcValues v;
    v.attackMs = a;
    v.releaseMs = r;
    v.trigDb = th;
    v.ratio = ra;
    return raw(v);
}
// One filter in 5 bytes: the stored type code and the frequency as a float.
std::string half(uint8_t code, float f)
{
    return byte(code) + raw(f);
}

// The header is taken by value because its fid is overwritten: a bypass message names the block it
// switches there.
std::string bypass(RtHeader h, RtFid block, bool on)
{
    h.fid = fidByte(block);
    return rtmsg::buildBypass(h, on ? 1 : 0);
}

// Bytes expected at one position of the serialized scene record.
struct Write {
    std::size_t offset;
    std::string bytes;
};

// One message with its expected effect. The two last fields keep their zeros in refused rows,
// where they are not compared.
struct Case {
    const char* what;
    RtFid code;
    std::string message;
    std::vector<Write> writes; // empty: refused
    int holdOffMs = 0;
    std::size_t requests = 0;
};

// Applies each message to a fresh default scene, so the cases cannot affect one another. The
// expected record is the default one with the listed writes laid over it, and the whole record is
// compared, so a stray write anywhere fails as well.
template <typename Scene, typename Apply>
void runCases(const std::vector<Case>& cases, Apply apply)
{
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto cmd = sevra::readSetter(c.code, nlohmann::json::parse(c.message));
        // Refused cases must pass here too: their messages are readable, and the refusal has to
        // come from the unit's own applySetter.
        ASSERT_TRUE(cmd);
        Scene scene;
        std::string expected = sevra::sceneToBytes(scene);
        for (const auto& w : c.writes) {
            // Keeps a wrong offset in a table from making the expected record longer or throwing
            // in replace.
            ASSERT_LE(w.offset + w.bytes.size(), expected.size());
            expected.replace(w.offset, w.bytes.size(), w.bytes);
        }
        const sevra::CommandPlan plan = apply(scene, *cmd);
        const std::string after = sevra::sceneToBytes(scene);
        // Compared byte by byte as integers, so a failure names the first wrong offset with
        // readable values.
        for (std::size_t i = 0; i < after.size(); ++i)
            ASSERT_EQ(static_cast<int>(static_cast<uint8_t>(after[i])),
                      static_cast<int>(static_cast<uint8_t>(expected[i])))
                << "scene byte " << i;
        if (c.writes.empty()) {
            EXPECT_FALSE(plan.accepted);
            // A refusal explains itself in the reason and leaves both the request list and the TCP
            // text empty.
            EXPECT_NE(plan.reason.find("refused"), std::string::npos) << plan.reason;
            EXPECT_TRUE(plan.requests.empty());
            EXPECT_TRUE(plan.tcpRequest.empty());
        } else {
            EXPECT_TRUE(plan.accepted) << plan.reason;
            EXPECT_EQ(plan.holdOffMs, c.holdOffMs);
            EXPECT_EQ(plan.requests.size(), c.requests);
            EXPECT_NE(plan.logText.find("[<-] [unit]. Set "), std::string::npos) << plan.logText;
        }
    }
}

} // namespace

// Offsets are counted in the serialized record, so moving a scene field breaks this table. Most of
// the equalizer and filter types are stored under other numbers than the message uses: equalizer
// type 1 becomes 0 and 4 becomes 1, while filter type 4 becomes 3 and 18 becomes 10.
TEST(CommandSetters, Tq508rwEverySetterWritesItsBytes)
{
    using rtmsg::buildComp;
    // Input band 3 starts at 25 + 3 * 14 = 67, and the four input bands end at 81, where the
    // output's inversion byte lies. Filter type 0 means off: it stores code 255 and sets the
    // filter's bypass byte as well. Filters take two requests whether on or off.
    const std::vector<Case> cases = {
        {"mute in", RtFid::Mute, rtmsg::buildMute(in(), true), {{10, byte(1)}}, 0, 1},
        {"mute out", RtFid::Mute, rtmsg::buildMute(out(0), true), {{82, byte(1)}}, 0, 1},
        {"inv in", RtFid::Inv, rtmsg::buildInv(in(), true), {{9, byte(1)}}, 0, 1},
        {"inv out", RtFid::Inv, rtmsg::buildInv(out(0), true), {{81, byte(1)}}, 0, 1},
        {"gain in", RtFid::Gain, rtmsg::buildGain(in(), -6.5f), {{11, raw(-6.5f)}}, 100, 1},
        {"gain out", RtFid::Gain, rtmsg::buildGain(out(0), 3.25f), {{83, raw(3.25f)}}, 100, 1},
        {"delay out", RtFid::Delay, rtmsg::buildDelay(out(0), 480), {{87, raw(int32_t{480})}}, 1000, 1},
        {"peq in band 3",
         RtFid::Peq,
         rtmsg::buildPeq(in(), peq(3, 1, 1000, -3, 2)),
         {{25 + 3 * 14, band(3, 0, 1000, -3, 2)}},
         1000,
         1},
        {"peq out band 5",
         RtFid::Peq,
         rtmsg::buildPeq(out(0), peq(5, 4, 8000, 4.5f, 0.5f)),
         {{133 + 5 * 14, band(5, 1, 8000, 4.5f, 0.5f)}},
         1000,
         1},
        {"hpf in", RtFid::Hpf, rtmsg::buildHpf(in(), filter(2, 80)), {{15, half(2, 80)}}, 1000, 2},
        {"hpf in off", RtFid::Hpf, rtmsg::buildHpf(in(), filter(0, 50)), {{15, half(255, 50)}, {1, byte(1)}}, 1000, 2},
        {"lpf in", RtFid::Lpf, rtmsg::buildLpf(in(), filter(4, 12000)), {{20, half(3, 12000)}}, 1000, 2},
        {"hpf out", RtFid::Hpf, rtmsg::buildHpf(out(0), filter(18, 150)), {{91, half(10, 150)}}, 1000, 2},
        {"lpf out off",
         RtFid::Lpf,
         rtmsg::buildLpf(out(0), filter(0, 9000)),
         {{96, half(255, 9000)}, {5, byte(1)}},
         1000,
         2},
        {"comp out", RtFid::Comp, buildComp(out(0), drc(5, 50, -20, 4)), {{101, dyn(5, 50, -20, 4)}}, 100, 1},
        {"limit out", RtFid::Limit, rtmsg::buildLimit(out(0), drc(1, 2, -3, 1)), {{117, dyn(1, 2, -3, 1)}}, 100, 1},
        {"bypass in peq", RtFid::Bypass, bypass(in(), RtFid::Peq, true), {{0, byte(1)}}, 0, 1},
        {"bypass out peq", RtFid::Bypass, bypass(out(0), RtFid::Peq, true), {{3, byte(1)}}, 0, 1},
        {"bypass out delay", RtFid::Bypass, bypass(out(0), RtFid::Delay, true), {{6, byte(1)}}, 0, 1},
        {"bypass out limit", RtFid::Bypass, bypass(out(0), RtFid::Limit, true), {{7, byte(1)}}, 0, 1},
        {"bypass out comp", RtFid::Bypass, bypass(out(0), RtFid::Comp, true), {{8, byte(1)}}, 0, 1},
    };
    // The lambda fits this unit's applySetter to runCases; "unit" is the name the log and refusal
    // texts show in brackets.
    runCases<sevra::tq508rw::TQ508SceneInfo>(cases, [](auto& scene, const sevra::SetterCommand& cmd) {
        return sevra::tq508rw::applySetter(scene, cmd, "unit", 3);
    });
}

TEST(CommandSetters, Tq508rwRefusesBlocksTheUnitLacks)
{
    rtmsg::FirParam fir;
    // One coefficient gives the message a readable payload, so the refusal is about the missing
    // block.
    fir.coefs = {0.5f};
    rtmsg::NoiseGateParam gate;
    // Besides missing blocks, the rows go one step past each range: inputs and outputs have index
    // 0 only, input bands run from 0 to 3 and output bands from 0 to 5. Types without a stored
    // code are refused, not replaced by a near one.
    const std::vector<Case> cases = {
        {"delay in", RtFid::Delay, rtmsg::buildDelay(in(), 480), {}},
        {"comp in", RtFid::Comp, rtmsg::buildComp(in(), drc(5, 50, -20, 4)), {}},
        {"limit in", RtFid::Limit, rtmsg::buildLimit(in(), drc(5, 50, -20, 4)), {}},
        {"mute out 1", RtFid::Mute, rtmsg::buildMute(out(1), true), {}},
        {"mute out -1", RtFid::Mute, rtmsg::buildMute(out(-1), true), {}},
        {"gain in 1", RtFid::Gain, rtmsg::buildGain(inAt(1), 1.0f), {}},
        {"peq in band 4", RtFid::Peq, rtmsg::buildPeq(in(), peq(4, 1, 100, 1, 1)), {}},
        {"peq out band 6", RtFid::Peq, rtmsg::buildPeq(out(0), peq(6, 1, 100, 1, 1)), {}},
        {"peq type 2", RtFid::Peq, rtmsg::buildPeq(in(), peq(0, 2, 100, 1, 1)), {}},
        {"peq type 5", RtFid::Peq, rtmsg::buildPeq(out(0), peq(0, 5, 100, 1, 1)), {}},
        {"hpf type 3", RtFid::Hpf, rtmsg::buildHpf(in(), filter(3, 100)), {}},
        {"lpf type 21", RtFid::Lpf, rtmsg::buildLpf(out(0), filter(21, 100)), {}},
        {"expand", RtFid::Expand, rtmsg::buildExpand(in(), drc(1, 1, 1, 1)), {}},
        {"gate", RtFid::NoiseGate, rtmsg::buildNoiseGate(in(), gate), {}},
        {"fir", RtFid::Fir, rtmsg::buildFir(in(), fir), {}},
        {"bypass in delay", RtFid::Bypass, bypass(in(), RtFid::Delay, true), {}},
        {"bypass in expand", RtFid::Bypass, bypass(in(), RtFid::Expand, true), {}},
        {"bypass out expand", RtFid::Bypass, bypass(out(0), RtFid::Expand, true), {}},
        {"bypass out hpf", RtFid::Bypass, bypass(out(0), RtFid::Hpf, true), {}},
    };
    runCases<sevra::tq508rw::TQ508SceneInfo>(cases, [](auto& scene, const sevra::SetterCommand& cmd) {
        return sevra::tq508rw::applySetter(scene, cmd, "unit", 3);
    });
}

TEST(CommandSetters, Tq61wEverySetterWritesItsBytes)
{
    // The values differ from field to field, so two fields written in the wrong order would show.
    rtmsg::FeedbackParam fb;
    fb.level = 2;
    rtmsg::NoiseGateParam gate;
    gate.threshold = -50;
    gate.open = 12;
    gate.close = 300;
    rtmsg::SigGenParam gen;
    gen.type = 1;
    gen.freq = 1000;
    gen.level = -12;
    rtmsg::FirParam fir;
    fir.type = 3;
    // Two coefficients, far fewer than the block holds.
    fir.coefs = {0.25f, -0.5f};
    std::string firBytes;
    {
        // The expected block starts from its defaults and gets the same two coefficients, so the
        // rest must keep default values. The message's type 3 is not used here, so it must leave
        // no trace in the record.
        sevra::FirBlock b;
        b.coeff[0] = 0.25f;
        b.coeff[1] = -0.5f;
        firBytes = raw(b);
    }
    // Input bands start at 115, and sixteen of them end at 115 + 224 = 339, where the FIR block
    // begins. Output bands start at 2513 with seven for each output, so band 6 of output 1 is at
    // 2513 + 98 + 84 = 2695. The FIR row expects no entry in the request list because that block
    // goes over TCP.
    const std::vector<Case> cases = {
        {"mute in", RtFid::Mute, rtmsg::buildMute(in(), true), {{23, byte(1)}}, 100, 1},
        {"mute out 1", RtFid::Mute, rtmsg::buildMute(out(1), true), {{2412, byte(1)}}, 100, 1},
        {"inv in", RtFid::Inv, rtmsg::buildInv(in(), true), {{22, byte(1)}}, 100, 1},
        {"inv out 0", RtFid::Inv, rtmsg::buildInv(out(0), true), {{2409, byte(1)}}, 100, 1},
        {"gain in", RtFid::Gain, rtmsg::buildGain(in(), -1.5f), {{24, raw(-1.5f)}}, 100, 1},
        {"gain out 1", RtFid::Gain, rtmsg::buildGain(out(1), 2.0f), {{2417, raw(2.0f)}}, 100, 1},
        {"delay in", RtFid::Delay, rtmsg::buildDelay(in(), 960), {{28, raw(int32_t{960})}}, 1000, 1},
        {"delay out 1", RtFid::Delay, rtmsg::buildDelay(out(1), 48), {{2425, raw(int32_t{48})}}, 1000, 1},
        {"peq in band 15",
         RtFid::Peq,
         rtmsg::buildPeq(in(), peq(15, 0, 16000, 1, 3)),
         {{115 + 15 * 14, band(15, 7, 16000, 1, 3)}},
         1000,
         1},
        {"peq out 1 band 6",
         RtFid::Peq,
         rtmsg::buildPeq(out(1), peq(6, 3, 250, -2, 1)),
         {{2513 + 98 + 6 * 14, band(6, 2, 250, -2, 1)}},
         1000,
         1},
        {"hpf in", RtFid::Hpf, rtmsg::buildHpf(in(), filter(6, 60)), {{105, half(4, 60)}}, 1000, 2},
        {"hpf in off", RtFid::Hpf, rtmsg::buildHpf(in(), filter(0, 60)), {{105, half(255, 60)}, {1, byte(1)}}, 1000, 2},
        {"hpf out 1", RtFid::Hpf, rtmsg::buildHpf(out(1), filter(8, 90)), {{2439, half(5, 90)}}, 1000, 2},
        {"lpf out 0", RtFid::Lpf, rtmsg::buildLpf(out(0), filter(12, 5000)), {{2434, half(7, 5000)}}, 1000, 2},
        {"lpf out 1 off",
         RtFid::Lpf,
         rtmsg::buildLpf(out(1), filter(0, 5000)),
         {{2444, half(255, 5000)}, {15, byte(1)}},
         1000,
         2},
        {"comp in", RtFid::Comp, rtmsg::buildComp(in(), drc(2, 20, -30, 3)), {{32, dyn(2, 20, -30, 3)}}, 100, 1},
        {"comp out 1", RtFid::Comp, rtmsg::buildComp(out(1), drc(2, 20, -30, 3)), {{2465, dyn(2, 20, -30, 3)}}, 100, 1},
        {"limit in", RtFid::Limit, rtmsg::buildLimit(in(), drc(1, 10, -6, 1)), {{48, dyn(1, 10, -6, 1)}}, 100, 1},
        {"limit out 0",
         RtFid::Limit,
         rtmsg::buildLimit(out(0), drc(1, 10, -6, 1)),
         {{2481, dyn(1, 10, -6, 1)}},
         100,
         1},
        {"expand in", RtFid::Expand, rtmsg::buildExpand(in(), drc(3, 30, -60, 2)), {{64, dyn(3, 30, -60, 2)}}, 100, 1},
        {"feedback", RtFid::Feedback, rtmsg::buildFeedback(in(), fb), {{80, raw(int32_t{2})}}, 100, 1},
        {"gate",
         RtFid::NoiseGate,
         rtmsg::buildNoiseGate(in(), gate),
         {{84, raw(-50.0f) + raw(int32_t{12}) + raw(int32_t{300})}},
         100,
         1},
        {"siggen",
         RtFid::SigGen,
         rtmsg::buildSigGen(in(), gen),
         {{96, byte(1) + raw(int32_t{1000}) + raw(-12.0f)}},
         0,
         1},
        {"fir", RtFid::Fir, rtmsg::buildFir(in(), fir), {{339, firBytes}}, 1000, 0},
        {"bypass in peq", RtFid::Bypass, bypass(in(), RtFid::Peq, true), {{0, byte(1)}}, 0, 1},
        {"bypass in delay", RtFid::Bypass, bypass(in(), RtFid::Delay, true), {{2, byte(1)}}, 0, 1},
        {"bypass in comp", RtFid::Bypass, bypass(in(), RtFid::Comp, true), {{3, byte(1)}}, 0, 1},
        {"bypass in limit", RtFid::Bypass, bypass(in(), RtFid::Limit, true), {{4, byte(1)}}, 0, 1},
        {"bypass in expand", RtFid::Bypass, bypass(in(), RtFid::Expand, true), {{5, byte(1)}}, 0, 1},
        {"bypass in feedback", RtFid::Bypass, bypass(in(), RtFid::Feedback, true), {{6, byte(1)}}, 0, 1},
        {"bypass in gate", RtFid::Bypass, bypass(in(), RtFid::NoiseGate, true), {{7, byte(1)}}, 0, 1},
        {"bypass in siggen off", RtFid::Bypass, bypass(in(), RtFid::SigGen, false), {{8, byte(0)}}, 0, 1},
        {"bypass in fir", RtFid::Bypass, bypass(in(), RtFid::Fir, true), {{9, byte(1)}}, 0, 1},
        {"bypass out 1 peq", RtFid::Bypass, bypass(out(1), RtFid::Peq, true), {{11, byte(1)}}, 0, 1},
        {"bypass out 1 delay", RtFid::Bypass, bypass(out(1), RtFid::Delay, true), {{17, byte(1)}}, 0, 1},
        {"bypass out 0 limit", RtFid::Bypass, bypass(out(0), RtFid::Limit, true), {{18, byte(1)}}, 0, 1},
        {"bypass out 1 comp", RtFid::Bypass, bypass(out(1), RtFid::Comp, true), {{21, byte(1)}}, 0, 1},
    };
    // The record type is named explicitly since runCases creates the scenes itself and cannot
    // deduce it.
    runCases<sevra::tq61w::TQ61WSceneInfo>(cases, [](auto& scene, const sevra::SetterCommand& cmd) {
        return sevra::tq61w::applySetter(scene, cmd, "unit", 2);
    });
}

TEST(CommandSetters, Tq61wRefusesBlocksTheUnitLacks)
{
    rtmsg::FeedbackParam fb;
    rtmsg::NoiseGateParam gate;
    rtmsg::SigGenParam gen;
    rtmsg::FirParam fir;
    // As for the other unit, a filled payload keeps the message readable.
    fir.coefs = {0.5f};
    // Several blocks exist on the input alone, and low-pass on the outputs alone. Outputs are 0
    // and 1, input bands 0 to 15 and output bands 0 to 6, and the rows try the first number past
    // each of these.
    const std::vector<Case> cases = {
        {"expand out", RtFid::Expand, rtmsg::buildExpand(out(0), drc(1, 1, 1, 1)), {}},
        {"feedback out", RtFid::Feedback, rtmsg::buildFeedback(out(0), fb), {}},
        {"gate out", RtFid::NoiseGate, rtmsg::buildNoiseGate(out(1), gate), {}},
        {"siggen out", RtFid::SigGen, rtmsg::buildSigGen(out(0), gen), {}},
        {"fir out", RtFid::Fir, rtmsg::buildFir(out(0), fir), {}},
        {"lpf in", RtFid::Lpf, rtmsg::buildLpf(in(), filter(1, 100)), {}},
        {"mute out 2", RtFid::Mute, rtmsg::buildMute(out(2), true), {}},
        {"gain out -1", RtFid::Gain, rtmsg::buildGain(out(-1), 1.0f), {}},
        {"delay in 1", RtFid::Delay, rtmsg::buildDelay(inAt(1), 1), {}},
        {"comp out 7", RtFid::Comp, rtmsg::buildComp(out(7), drc(1, 1, 1, 1)), {}},
        {"peq in band 16", RtFid::Peq, rtmsg::buildPeq(in(), peq(16, 1, 100, 1, 1)), {}},
        {"peq out band 7", RtFid::Peq, rtmsg::buildPeq(out(1), peq(7, 1, 100, 1, 1)), {}},
        {"peq type 2", RtFid::Peq, rtmsg::buildPeq(out(0), peq(0, 2, 100, 1, 1)), {}},
        {"hpf type 5", RtFid::Hpf, rtmsg::buildHpf(out(0), filter(5, 100)), {}},
        {"bypass in hpf", RtFid::Bypass, bypass(in(), RtFid::Hpf, true), {}},
        {"bypass out expand", RtFid::Bypass, bypass(out(0), RtFid::Expand, true), {}},
        {"bypass out fir", RtFid::Bypass, bypass(out(1), RtFid::Fir, true), {}},
        {"bypass out 2 peq", RtFid::Bypass, bypass(out(2), RtFid::Peq, true), {}},
    };
    runCases<sevra::tq61w::TQ61WSceneInfo>(cases, [](auto& scene, const sevra::SetterCommand& cmd) {
        return sevra::tq61w::applySetter(scene, cmd, "unit", 2);
    });
}

// Checks the content of requests and log texts, which the tables above only count or match in
// part.
TEST(CommandSetters, RequestsFollowTheStoredValue)
{
    sevra::tq508rw::TQ508SceneInfo scene;
    // A high-pass "off" sends the filter, then a bypass with "val" "1", both on the input address.
    auto cmd = sevra::readSetter(RtFid::Hpf, nlohmann::json::parse(rtmsg::buildHpf(in(), filter(0, 40))));
    ASSERT_TRUE(cmd);
    auto plan = sevra::tq508rw::applySetter(scene, *cmd, "unit", 1);
    // The order matters to the check below, which takes the second request as the bypass.
    ASSERT_EQ(plan.requests.size(), 2u);
    const auto bypassReq = nlohmann::json::parse(plan.requests[1]);
    EXPECT_EQ(bypassReq["ops"], "setBorderProcBypass");
    EXPECT_EQ(bypassReq["val"], "1");
    EXPECT_EQ(bypassReq["procIndex"], "1");
    EXPECT_EQ(bypassReq["nodeId"], "0");
    EXPECT_EQ(bypassReq["portIndex"], "4");
    // The log gives the frequency of 40 even though the filter was switched off.
    EXPECT_EQ(plan.logText, "[<-] [unit]. Set Hpf:40");

    // The TQ61W FIR goes over TCP only.
    sevra::tq61w::TQ61WSceneInfo s61;
    rtmsg::FirParam fir;
    fir.coefs.assign(200, 0.0f);
    // The one value that is not zero sits at the index the log line reports, so reading a
    // neighbour would log 0.
    fir.coefs[160] = 0.125f;
    cmd = sevra::readSetter(RtFid::Fir, nlohmann::json::parse(rtmsg::buildFir(in(), fir)));
    ASSERT_TRUE(cmd);
    plan = sevra::tq61w::applySetter(s61, *cmd, "unit", 1);
    // The FIR text is in tcpRequest, so a caller that looks at the request list alone would send
    // nothing.
    EXPECT_TRUE(plan.requests.empty());
    const auto firReq = nlohmann::json::parse(plan.tcpRequest);
    EXPECT_EQ(firReq["procIndex"], "5");
    EXPECT_EQ(plan.logText, "[<-] [unit]. Set FIR[160] = [0.125]");
    EXPECT_EQ(plan.holdOffMs, 1000);
}

// readSetter returns no command when the header or the payload cannot be read, and the error text
// tells which of the two failed.
TEST(CommandSetters, UnreadableMessagesAreNoCommand)
{
    std::string error;
    EXPECT_FALSE(sevra::readSetter(RtFid::Gain, nlohmann::json::parse(R"({"sf":"0/11","dv":"a/b/c/255"})"), &error));
    EXPECT_NE(error.find("header"), std::string::npos);
    // The header alone is valid, so the failure must come from the missing payload.
    const auto noPayload = rtmsg::buildHeader(out(0), RtFid::Gain);
    EXPECT_FALSE(sevra::readSetter(RtFid::Gain, noPayload, &error));
    EXPECT_NE(error.find("payload"), std::string::npos);
    // A preset message is well formed but is no parameter setter, so it gives no command either.
    EXPECT_FALSE(
        sevra::readSetter(RtFid::PresetSave, nlohmann::json::parse(rtmsg::buildPresetSave(out(0), 1)), &error));
}

TEST(CommandSetters, SceneWritesCoverTheWholeRecord)
{
    // A band byte that is not its slot (a foreign file) still goes to its own slot.
    sevra::tq508rw::TQ508SceneInfo s508;
    // A band number no slot has. The request must use the position in the array instead.
    s508.outPeq[2].band = 200;
    const auto r508 = sevra::tq508rw::sceneRequests("a/b/c", s508);
    ASSERT_EQ(r508.size(), sevra::tq508rw::kSceneRequestCount);
    EXPECT_EQ(nlohmann::json::parse(r508[0])["ops"], "setMute");
    // The requests of the output bands start at 20, so slot 2 is request 22, and its index is "2"
    // and not the stored 200.
    EXPECT_EQ(nlohmann::json::parse(r508[20 + 2])["eqIndex"], "2");
    EXPECT_EQ(nlohmann::json::parse(r508[31])["procIndex"], "3");

    sevra::tq61w::TQ61WSceneInfo s61;
    const auto r61 = sevra::tq61w::sceneRequests("a/b/c", s61);
    ASSERT_EQ(r61.udp.size(), sevra::tq61w::kSceneDatagramCount);
    EXPECT_EQ(nlohmann::json::parse(r61.udp[36])["procIndex"], "5"); // the last input bypass: FIR
    // The list ends with output 1, the last output the unit has.
    const auto last = nlohmann::json::parse(r61.udp.back());
    EXPECT_EQ(last["portIndex"], "1");
    EXPECT_EQ(last["procIndex"], "3");
    // The FIR request is kept apart from the datagrams, matching its way over TCP in the single
    // setter.
    EXPECT_EQ(nlohmann::json::parse(r61.fir)["procIndex"], "5");

    // Every request of both lists is a set of one block or port and names a known op.
    std::size_t sets = 0;
    // A text counts when its op starts with "set". The total equals the length of both lists only
    // if no request has another kind of op.
    for (const auto* list : {&r508, &r61.udp})
        for (const auto& text : *list)
            sets += nlohmann::json::parse(text)["ops"].get<std::string>().rfind("set", 0) == 0 ? 1 : 0;
    EXPECT_EQ(sets, r508.size() + r61.udp.size());
}
