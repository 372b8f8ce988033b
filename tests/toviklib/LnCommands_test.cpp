// The pure steps of tovik's GUI commands: settings, presets, parameter files, virtual devices.
#include "backends/toviklib/commands/LnImageFiles.h"
#include "backends/toviklib/commands/LnPresetPlans.h"
#include "backends/toviklib/commands/LnSetters.h"
#include "backends/toviklib/ln/LnFrame.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "common/rtmsg_link.h"
#include "tests/toviklib/LnBytes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

using namespace tovik;
using lntest::hex;
using lntest::le;
using lntest::toHex;
using json = nlohmann::json;

namespace {

// The one request of an accepted plan; a plan with none or more says so instead.
std::string requestOf(const qimo::CommandPlan& p)
{
    // When the count is wrong, the returned text cannot equal a payload, so the comparison fails
    // and prints how many requests there were.
    return p.requests.size() == 1 ? p.requests[0] : "<" + std::to_string(p.requests.size()) + " requests>";
}

// Direction 0 means an input and 1 an output. The index stays an int, so a test can pass -1. The
// model in the address is the same for every case, because planSetter() gets the type byte
// separately.
RtHeader at(int dir, int index)
{
    RtHeader h("Digital Processor/c5700/7");
    h.dir = static_cast<uint8_t>(dir);
    h.index = index;
    return h;
}

json msgOf(const std::string& text)
{
    return json::parse(text);
}

// The first and one-past-last byte that differ, or {0, 0} when none does.
std::pair<std::size_t, std::size_t> changed(const ln::PresetParas& a, const ln::PresetParas& b)
{
    // Compares raw bytes, so a change in a field no test names still shows. The result can be
    // narrower than the field: -3.5 is 00 00 60 C0 in memory, so against a gain of 0 only its last
    // two bytes differ. Callers therefore check that the range lies inside the field.
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    std::size_t first = sizeof a, last = 0;
    for (std::size_t i = 0; i < sizeof a; ++i)
        if (x[i] != y[i]) {
            first = std::min(first, i);
            last = i + 1;
        }
    return first == sizeof a ? std::make_pair(std::size_t{0}, std::size_t{0}) : std::make_pair(first, last);
}

// Offset of input k in the image: 22 bytes come first, then eight blocks of 139. The eighth ends
// at 22 + 8 * 139 = 1134, where out(0) begins.
constexpr std::size_t in(int k)
{
    return 22 + 139 * static_cast<std::size_t>(k);
}
// Offset of output k. Twelve blocks of 2256 bytes follow the inputs, so the image ends at 1134 +
// 12 * 2256 = 28206.
constexpr std::size_t out(int k)
{
    return 1134 + 2256 * static_cast<std::size_t>(k);
}

// Frequency, gain and Q are fixed and differ from one another, so values sent in the wrong order
// would show in the payload.
rtmsg::PeqParam peq(uint8_t band, uint8_t type)
{
    rtmsg::PeqParam p;
    p.eqid = band;
    p.type = type;
    p.freq = 1000.0f;
    p.gain = -2.0f;
    p.Q = 1.5f;
    return p;
}

rtmsg::HlpfParam hlpf(uint8_t type, float cutoff)
{
    rtmsg::HlpfParam p;
    p.type = type;
    p.cutoff = cutoff;
    return p;
}

// Four different values, for the same reason: an exchange of two of them would change the expected
// bytes.
rtmsg::DrcParam drc()
{
    rtmsg::DrcParam d;
    d.attack = 5.0f;
    d.release = 50.0f;
    d.threshold = -10.0f;
    d.ratio = 4.0f;
    return d;
}

} // namespace

// Each case sends a GUI message through the header parser and planSetter() and checks both results
// together, the image and the request. They must agree, because the image is the host's copy of
// what the device was told.
TEST(LnSetters, EachSettingChangesItsFieldAndBuildsItsRequest)
{
    struct Case {
        const char* what;
        RtFid code;
        std::string text;
        uint8_t type;
        // A half-open range: from is the first byte allowed to change and to is one past the last.
        std::size_t from, to; // the image bytes that may change
        std::string payload;  // hex of the request
        int pause;
    };
    // Ten values for a row of eight crosspoints. Values 9 and 10 must reach neither the image nor
    // the frame, so the expected text below is built from the first eight alone.
    const std::vector<float> tenRoutes{1, 0, 1, 0, 1, 0, 1, 0, 1, 1};
    std::string route;
    for (int i = 0; i < 8; ++i)
        route += toHex(le(tenRoutes[static_cast<std::size_t>(i)])) + " ";
    // A payload is the command, 73 (the letter s), a two-byte big-endian length, the channel and
    // the data. A gain has length 5, one channel byte and a 4-byte float. Floats are little-endian
    // but the delay is big-endian: 480 goes out as 00 00 01 E0. A filter request carries both
    // filters, so the half that was not set comes from the image, here zeros.
    const Case cases[] = {
        {"gain -3.5 on output 2 of an LN57", RtFid::Gain, rtmsg::buildGain(at(1, 2), -3.5f), 0x48, out(2) + 32,
         out(2) + 36, "02 73 00 05 02 " + toHex(le(-3.5f)), 1},
        {"gain on input 3", RtFid::Gain, rtmsg::buildGain(at(0, 3), 2.0f), 0x48, in(3), in(3) + 4,
         "01 73 00 05 03 " + toHex(le(2.0f)), 1},
        {"PEQ type 5 on output band 8", RtFid::Peq, rtmsg::buildPeq(at(1, 1), peq(8, 5)), 0x48, out(1) + 38 + 8 * 13,
         out(1) + 38 + 9 * 13, "04 73 00 0F 01 08 05 " + toHex(le(1000.0f)) + toHex(le(-2.0f)) + toHex(le(1.5f)), 15},
        {"delay of input 0", RtFid::Delay, rtmsg::buildDelay(at(0, 0), 480), 0x48, in(0) + 97, in(0) + 101,
         "05 73 00 05 00 00 00 01 E0", 15},
        {"mute of output 7", RtFid::Mute, rtmsg::buildMute(at(1, 7), true), 0x48, out(7) + 2223, out(7) + 2224,
         "08 73 00 02 07 01", 15},
        {"a 10-value route: 8 stored, 8 sent", RtFid::Route, rtmsg::buildRoute(at(1, 0), tenRoutes), 0x48, out(0),
         out(0) + 32, "09 73 00 21 00 " + route, 15},
        {"HPF code 10 is device 8, the pair goes out", RtFid::Hpf, rtmsg::buildHpf(at(1, 3), hlpf(10, 80.0f)), 0x48,
         out(3) + 2246, out(3) + 2251, "0A 73 00 0B 03 08 " + toHex(le(80.0f)) + "00 " + toHex(le(0.0f)), 15},
        {"LPF code 3 is device 2", RtFid::Lpf, rtmsg::buildLpf(at(1, 3), hlpf(3, 9000.0f)), 0x48, out(3) + 2251,
         out(3) + 2256, "0A 73 00 0B 03 00 " + toHex(le(0.0f)) + "02 " + toHex(le(9000.0f)), 15},
        {"comp on the input whatever the direction", RtFid::Comp, rtmsg::buildComp(at(1, 1), drc()), 0x48, in(1) + 101,
         in(1) + 117, "12 73 00 11 01 " + toHex(le(5.0f)) + toHex(le(50.0f)) + toHex(le(-10.0f)) + toHex(le(4.0f)), 15},
        {"limit on the output whatever the direction", RtFid::Limit, rtmsg::buildLimit(at(0, 6), drc()), 0x48,
         out(6) + 2207, out(6) + 2223,
         "13 73 00 11 06 " + toHex(le(5.0f)) + toHex(le(50.0f)) + toHex(le(-10.0f)) + toHex(le(4.0f)), 15},
        {"group link keeps its low byte", RtFid::GroupLink, rtmsg::buildGroupLink(at(0, 2), 0x1FF), 0x48, in(2) + 138,
         in(2) + 139, "14 73 00 02 02 FF", 15},
        {"polarity of output 5", RtFid::Inv, rtmsg::buildInv(at(1, 5), true), 0x48, out(5) + 36, out(5) + 37,
         "17 73 00 02 05 01", 15},
        {"solo of output 3 of an LN31", RtFid::Solo, rtmsg::buildSolo(at(1, 3), true), 0x26, out(3) + 2245,
         out(3) + 2246, "18 73 00 02 03 01", 15},
    };
    for (const auto& c : cases) {
        // A fresh image for each case, so a change left by one setting cannot hide or widen that
        // of the next.
        ln::PresetParas image;
        const ln::PresetParas before = image;
        const auto plan =
            cmd::planSetter(c.code, *rtmsg::parseHeader(msgOf(c.text)), msgOf(c.text), c.type, "Dev", image);
        ASSERT_TRUE(plan.accepted) << c.what << ": " << plan.reason;
        // The expected text goes through hex() and back, which evens out its spacing before the
        // comparison.
        EXPECT_EQ(toHex(requestOf(plan)), toHex(hex(c.payload))) << c.what;
        EXPECT_EQ(plan.pauseMs, c.pause) << c.what;
        // The limits are inclusive because bytes that happen to be equal shrink the range. The
        // last check rules out an unchanged image, which gives {0, 0}.
        const auto [first, last] = changed(before, image);
        EXPECT_GE(first, c.from) << c.what;
        EXPECT_LE(last, c.to) << c.what;
        EXPECT_GT(last, first) << c.what << ": the image changed";
    }
}

TEST(LnSetters, SoloKeepsOneOutputAndRouteKeepsTheRestOfItsRow)
{
    ln::PresetParas image;
    // Starts with all six outputs of the type on solo, a state the setter has to clear down to
    // one.
    for (int i = 0; i < 6; ++i)
        image.out[i].solo = 1;
    // The image is captured by reference, so the second call works on what the first one left.
    auto solo = [&](int ch, bool on) {
        const auto text = rtmsg::buildSolo(at(1, ch), on);
        return cmd::planSetter(RtFid::Solo, *rtmsg::parseHeader(msgOf(text)), msgOf(text), 0x26, "LN31", image);
    };
    ASSERT_TRUE(solo(3, true).accepted);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.out[i].solo, i == 3 ? 1 : 0) << i;
    // Switching off the one active solo leaves none; it does not bring back those that were
    // cleared before.
    ASSERT_TRUE(solo(3, false).accepted);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(image.out[i].solo, 0) << i;

    // Three values change three crosspoints; the frame carries the image's whole row.
    for (int i = 0; i < 8; ++i)
        image.out[1].route[i] = 1.0f;
    // The row starts with eight ones and only the first three are set to zero, so crosspoint 3 is
    // the first that has to keep its value.
    const auto text = rtmsg::buildRoute(at(1, 1), {0, 0, 0});
    const auto plan = cmd::planSetter(RtFid::Route, *rtmsg::parseHeader(msgOf(text)), msgOf(text), 0x48, "LN57", image);
    ASSERT_TRUE(plan.accepted);
    // Four header bytes, then one channel byte and 8 * 4 bytes of values: 4 + 33 = 37. The length
    // does not depend on how many values the GUI sent.
    EXPECT_EQ(requestOf(plan).size(), 4u + 33u);
    EXPECT_EQ(float(image.out[1].route[2]), 0.0f);
    EXPECT_EQ(float(image.out[1].route[3]), 1.0f);
    // Values begin at byte 5, after header and channel, so crosspoint 3 is at 5 + 12 = 17.
    EXPECT_EQ(requestOf(plan).substr(5 + 3 * 4, 4), le(1.0f));
}

TEST(LnSetters, RefusalsChangeAndSendNothing)
{
    struct Case {
        const char* what;
        RtFid code;
        std::string text;
        uint8_t type;
    };
    // Bands and types are tried just past their limits: inputs have bands 0 to 6, outputs 0 to 8,
    // and PEQ types end at 5. Filter codes 1 and 9 lie inside the range but have no device code,
    // and 21 is past the end. Each refusal rests on one wrong value in a message that is otherwise
    // well formed.
    const Case cases[] = {
        {"channel -1", RtFid::Gain, rtmsg::buildGain(at(0, -1), 1.0f), 0x48},
        {"input past the LN57's 4", RtFid::Mute, rtmsg::buildMute(at(0, 4), true), 0x48},
        {"output past the LN31's 6", RtFid::Gain, rtmsg::buildGain(at(1, 6), 1.0f), 0x26},
        {"output past the image's 12", RtFid::Delay, rtmsg::buildDelay(at(1, 12), 1), 0x88},
        {"comp on an input the LN57 lacks", RtFid::Comp, rtmsg::buildComp(at(1, 5), drc()), 0x48},
        {"input band 7", RtFid::Peq, rtmsg::buildPeq(at(0, 0), peq(7, 1)), 0x48},
        {"output band 9", RtFid::Peq, rtmsg::buildPeq(at(1, 0), peq(9, 1)), 0x48},
        {"PEQ type 6", RtFid::Peq, rtmsg::buildPeq(at(1, 0), peq(0, 6)), 0x48},
        {"HPF code 1", RtFid::Hpf, rtmsg::buildHpf(at(1, 0), hlpf(1, 50)), 0x48},
        {"HPF code 9", RtFid::Hpf, rtmsg::buildHpf(at(1, 0), hlpf(9, 50)), 0x48},
        {"LPF code 21", RtFid::Lpf, rtmsg::buildLpf(at(1, 0), hlpf(21, 50)), 0x48},
        {"an unknown type byte", RtFid::Gain, rtmsg::buildGain(at(0, 0), 1.0f), 0xCC},
        {"a payload that does not read", RtFid::Gain,
         R"({"sf":"1+11","dv":"Digital Processor/c5700/7+255","ch":"0+0","dt":"loud"})", 0x48},
        {"a command that is no setting", RtFid::Fir, rtmsg::buildGain(at(0, 0), 1.0f), 0x48},
    };
    for (const auto& c : cases) {
        // A new image and a copy of it for each case, so the byte comparison at the end shows a
        // partial change made before the refusal.
        ln::PresetParas image;
        const ln::PresetParas before = image;
        const json m = msgOf(c.text);
        const auto plan = cmd::planSetter(c.code, *rtmsg::parseHeader(m), m, c.type, "Dev", image);
        // A refused plan has no request and gives a reason, and callers can rely on both.
        EXPECT_FALSE(plan.accepted) << c.what;
        EXPECT_TRUE(plan.requests.empty()) << c.what;
        EXPECT_FALSE(plan.reason.empty()) << c.what;
        EXPECT_EQ(std::memcmp(&before, &image, sizeof image), 0) << c.what;
    }
}

TEST(LnSetters, RenameKeeps64BytesAndEndsWithTheUnsetType)
{
    const std::string payload = cmd::renamePayload(std::string(70, 'n'));
    // The data is 64 bytes of name, 106 zeros and the type byte: 64 + 106 + 1 = 171, which is the
    // AB in the header. A name of 70 letters is cut, and the zeros after it show that nothing
    // spills over.
    ASSERT_EQ(payload.size(), 4u + 171u);
    EXPECT_EQ(payload.substr(0, 4), hex("0F 73 00 AB"));
    EXPECT_EQ(payload.substr(4, 64), std::string(64, 'n'));
    EXPECT_EQ(payload.substr(4 + 64, 106), std::string(106, '\0'));
    EXPECT_EQ(static_cast<uint8_t>(payload[4 + 170]), 0xCC);
}

TEST(LnPresetPlans, NumbersThatDoNotFitAByteAreRefusedAndNamesChangeOnlyInTheList)
{
    const std::vector<std::string> names{"A", "B", "C", "D"};
    // Preset numbers travel as one byte. Cut to a byte, 300 would become 44 and 256 would become
    // 0, so another preset would be written; the plans refuse such numbers.
    EXPECT_FALSE(cmd::planSave(300, "Dev").accepted);
    EXPECT_FALSE(cmd::planSaveAs(1, 256, "Dev").accepted);
    EXPECT_FALSE(cmd::planSaveAs(-1, 3, "Dev").accepted);
    EXPECT_FALSE(cmd::planRename(names, 300, "X", "Dev").accepted);
    EXPECT_FALSE(cmd::planRemove(names, -5, "Dev").accepted);

    const auto save = cmd::planSave(3, "Dev");
    EXPECT_EQ(requestOf(save), hex("0B 73 00 01 03"));
    EXPECT_EQ(save.pauseMs, 1000);
    EXPECT_EQ(save.logText, "Dev Preset Save 3...");
    // Source 2 does not appear in the request, which is the same command as a plain save with 7 as
    // its number.
    const auto saveAs = cmd::planSaveAs(2, 7, "Dev");
    EXPECT_EQ(requestOf(saveAs), hex("0B 73 00 01 07")) << "only the target goes out";
    EXPECT_EQ(saveAs.pauseMs, 1000);

    // Presets count from 1 and the list from 0, so preset 4 is names[3]. The request's length 4 is
    // the number byte plus the three letters of the name.
    const auto rename = cmd::planRename(names, 4, "New", "Dev");
    ASSERT_TRUE(rename.namesChanged);
    EXPECT_EQ(rename.names[3], "New");
    EXPECT_EQ(requestOf(rename), hex("0D 73 00 04 04") + "New");
    EXPECT_EQ(rename.pauseMs, 1000);
    // Number 5 fits a byte but lies past the four names, so the list stays as it is.
    EXPECT_FALSE(cmd::planRename(names, 5, "New", "Dev").namesChanged);

    // Both numbers fit a byte but have no entry in the list. The plan is still accepted and the
    // request goes out with the number; only the list is left alone.
    for (int n : {0, 60}) {
        const auto remove = cmd::planRemove(names, n, "Dev");
        ASSERT_TRUE(remove.accepted) << n;
        EXPECT_FALSE(remove.namesChanged) << n;
        EXPECT_EQ(static_cast<uint8_t>(requestOf(remove)[0]), 14);
        EXPECT_EQ(static_cast<uint8_t>(requestOf(remove)[4]), n);
        EXPECT_EQ(remove.pauseMs, 15);
    }
    // The entry is overwritten with "NULL" and not erased, so the presets after it keep their
    // numbers: C is still preset 3.
    const auto remove = cmd::planRemove(names, 2, "Dev");
    EXPECT_EQ(remove.names, (std::vector<std::string>{"A", "NULL", "C", "D"}));
}

TEST(LnImageFiles, SaveAndCheckRoundTripAndBadFilesAreRefused)
{
    ln::PresetParas image;
    image.out[3].gain = -6.0f;
    image.in[1].peq[2].gain = 3.0f;
    const std::string file = cmd::paramFile(0x48, image);
    // One type byte in front of the 28206 bytes of the image.
    ASSERT_EQ(file.size(), 28207u);
    EXPECT_EQ(static_cast<uint8_t>(file[0]), 0x48);
    const ChannelCounts ln57{4, 8};
    // The first argument is the number of bytes read, apart from the bytes themselves, so a failed
    // read can be passed as -1.
    const auto ok = cmd::checkImport(static_cast<long long>(file.size()), file, ln57);
    ASSERT_TRUE(ok.ok) << ok.reason;
    EXPECT_EQ(std::memcmp(&ok.image, &image, sizeof image), 0);

    // Offsets count from the start of the image, so 1 is added to step over the type byte. The
    // copy leaves the good file untouched for the next case.
    auto withFloat = [&](std::size_t offset, float v) {
        std::string f = file;
        std::memcpy(&f[1 + offset], &v, 4);
        return f;
    };
    std::string badType = file;
    badType[0] = 0x27;
    struct Case {
        const char* what;
        long long got;
        std::string bytes;
        bool ok;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Values are checked only for channels the device has. With 8 outputs, a NaN in out(2) is
    // refused, but one in out(9) is accepted. In an input block the bands start at offset 6, and Q
    // lies 9 bytes into a band, after the type byte, frequency and gain.
    const Case cases[] = {
        {"unreadable", -1, "", false},
        {"100 bytes", 100, file.substr(0, 100) + std::string(28108, '\0'), false},
        {"28 208 bytes", 28208, file + "x", false},
        {"a bad type byte", 28207, badType, false},
        {"a NaN gain on output 2", 28207, withFloat(out(2) + 32, nan), false},
        {"an infinite PEQ Q on input 0", 28207, withFloat(in(0) + 6 + 9, std::numeric_limits<float>::infinity()),
         false},
        {"a NaN route value", 28207, withFloat(out(7) + 4, nan), false},
        {"a NaN beyond the device's outputs is never replayed", 28207, withFloat(out(9) + 32, nan), true},
    };
    for (const auto& c : cases) {
        const auto r = cmd::checkImport(c.got, c.bytes, ln57);
        EXPECT_EQ(r.ok, c.ok) << c.what << ": " << r.reason;
        if (!c.ok) {
            EXPECT_FALSE(r.reason.empty()) << c.what;
        }
    }
}

TEST(LnImageFiles, ReplayHasOneFramePerSettingInOrder)
{
    struct Case {
        ChannelCounts counts;
        std::size_t frames;
    };
    // An input takes 13 frames and an output 18, so 2 and 6 channels give 26 + 108 = 134, 4 and 8
    // give 196, and 8 and 8 give 248.
    for (const auto& c : {Case{{2, 6}, 134}, Case{{4, 8}, 196}, Case{{8, 8}, 248}})
        EXPECT_EQ(cmd::replayPayloads(ln::PresetParas(), c.counts).size(), c.frames);
    // One channel of each kind keeps the list short: the input's 13 commands come first, then the
    // output's 18.
    const auto p = cmd::replayPayloads(ln::PresetParas(), {1, 1});
    std::vector<int> commands;
    for (const auto& payload : p)
        commands.push_back(static_cast<uint8_t>(payload[0]));
    EXPECT_EQ(commands, (std::vector<int>{7,  22, 1,  5,  18, 20, 3, 3, 3, 3, 3, 3, 3, 8, 23, 2,
                                          24, 6,  19, 21, 9,  10, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
    // The route is the eighth frame of the output, after the input's 13. Its length byte is 1 + 8
    // * 4 = 33 although only one input was asked for, so the row is sent in full whatever the
    // channel count.
    EXPECT_EQ(static_cast<uint8_t>(p[13 + 7][3]), 33) << "the route claims 8 values";
    // Nine frames come before the output's bands, so index 13 + 9 + 8 = 30 is the last frame. Byte
    // 4 is the channel and byte 5 the band.
    EXPECT_EQ(static_cast<uint8_t>(p[13 + 9 + 8][5]), 8) << "the last output band is 8";
}

TEST(LnImageFiles, VirtualImagesAndHead)
{
    const auto image = cmd::virtualImage({2, 6});
    // Seven bands spread evenly on a logarithmic scale from 20 to 20000 Hz: each is 1000^(1/6),
    // about 3.1623, times the one before.
    const double inFreq[] = {20, 63.2456, 200, 632.456, 2000, 6324.56, 20000};
    // The tolerance grows with the frequency, from 0.002 Hz at 20 Hz to 2 Hz at 20000 Hz, because
    // the image stores single-precision floats.
    for (int b = 0; b < 7; ++b)
        EXPECT_NEAR(float(image.in[1].peq[b].freq), inFreq[b], inFreq[b] * 1e-4) << b;
    // The outer two of the nine output bands have fixed values. Those between follow the
    // logarithmic scale, so band 4, halfway, is 20 * 1000^0.5, about 632.46 Hz.
    EXPECT_EQ(float(image.out[5].peq[0].freq), 26.0f);
    EXPECT_EQ(float(image.out[5].peq[8].freq), 16000.0f);
    EXPECT_NEAR(float(image.out[5].peq[4].freq), 20 * std::pow(1000.0, 0.5), 0.01);
    // In both channels checked, the link value equals the channel's own index.
    EXPECT_EQ(image.in[1].link, 1);
    EXPECT_EQ(image.out[4].link, 4);
    EXPECT_EQ(image.out[0].hlpf.hpType, 8);
    EXPECT_EQ(float(image.out[0].hlpf.hpFreq), 20.0f);
    EXPECT_EQ(image.out[0].hlpf.lpType, 8);
    EXPECT_EQ(float(image.out[0].hlpf.lpFreq), 20000.0f);
    EXPECT_EQ(float(image.out[0].limit.threshold), 0.0f);
    EXPECT_EQ(float(image.out[0].limit.attack), 10.0f);
    EXPECT_EQ(float(image.out[6].peq[0].freq), 0.0f) << "channels the LN31 lacks keep the defaults";
    EXPECT_EQ(image.in[0].peq[0].type, 1);

    // The name is cut to 64 characters as in a rename, and the head starts on preset 1.
    const auto head = cmd::virtualHead(0x26, std::string(70, 'v'));
    EXPECT_EQ(head.name(), std::string(64, 'v'));
    EXPECT_EQ(head.preset(), 1);
    EXPECT_EQ(head.type(), 0x26);
    EXPECT_EQ(head.bytes[100], 0);
    // The names count from 1, so the entry at index 49 is "Preset-50".
    const auto names = cmd::virtualPresetNames();
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names.front(), "Preset-1");
    EXPECT_EQ(names.back(), "Preset-50");
}
