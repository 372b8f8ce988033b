// LN request payloads: command, s/r, length and data of every builder, by the wire layout.
#include "backends/toviklib/ln/LnRequests.h"
#include "tests/toviklib/LnBytes.h"

#include <gtest/gtest.h>

using namespace tovik::ln;
using lntest::hex;
using lntest::toHex;

namespace {
// The flag picks the input or output form of a command: reqGain(in3) starts with 01 and
// reqGain(out5) with 02. The number, 3 or 5, is the first byte after the four-byte header.
const ChannelRef in3{3, false, "1"};
const ChannelRef out5{5, true, "1"};
} // namespace

// The fourth byte counts what follows the header. A PEQ request has 0F = 15: channel, band and
// type at one byte each, then three floats of four.
TEST(LnRequests, EveryBuilderWritesItsLayout)
{
    // 1.0f = 00 00 80 3F, 2.0f = 00 00 00 40, -3.5f = 00 00 60 C0, 0.5f = 00 00 00 3F
    const PeqBand band{2, 1.0f, -3.5f, 0.5f};
    // The wire keeps the order of these initializers, 07, 2.0f, 03, 1.0f, and the values differ so
    // that two swapped fields show.
    const HLpfPair pair{7, 2.0f, 3, 1.0f};
    const Dynamics dyn{1.0f, 2.0f, -3.5f, 0.5f};
    struct Case {
        const char* why;
        std::string payload;
        const char* expected;
    };
    // Floats go out low byte first, but the delay goes out high byte first: 1000 is 0x03E8, so 00
    // 00 03 E8.
    const Case cases[] = {
        {"gain in", reqGain(in3, 1.0f), "01 73 00 05 03 00 00 80 3F"},
        {"gain out", reqGain(out5, -3.5f), "02 73 00 05 05 00 00 60 C0"},
        {"peq in", reqPeq(in3, 9, band), "03 73 00 0F 03 09 02 00 00 80 3F 00 00 60 C0 00 00 00 3F"},
        {"peq out", reqPeq(out5, 0, band), "04 73 00 0F 05 00 02 00 00 80 3F 00 00 60 C0 00 00 00 3F"},
        {"delay in, big-endian", reqDelay(in3, 0x01020304), "05 73 00 05 03 01 02 03 04"},
        {"delay out", reqDelay(out5, 1000), "06 73 00 05 05 00 00 03 E8"},
        {"mute in", reqMute(in3, true), "07 73 00 02 03 01"},
        {"mute out", reqMute(out5, false), "08 73 00 02 05 00"},
        {"high/low pass pair", reqHLpf(out5, pair), "0A 73 00 0B 05 07 00 00 00 40 03 00 00 80 3F"},
        {"preset save", reqPresetSave(4), "0B 73 00 01 04"},
        {"save-as sends only the target", reqPresetSaveAs(4, 9), "0B 73 00 01 09"},
        {"scene read", reqScene(49), "0C 73 00 01 31"},
        {"preset rename", reqPresetRename(2, "AB"), "0D 73 00 03 02 41 42"},
        {"preset remove", reqPresetRemove(7), "0E 73 00 01 07"},
        {"head search", reqHead(), "10 72 00 01 00"},
        {"levels", reqLevels(), "11 72 00 01 00"},
        {"compressor", reqComp(in3, dyn), "12 73 00 11 03 00 00 80 3F 00 00 00 40 00 00 60 C0 00 00 00 3F"},
        {"limiter", reqLimit(out5, dyn), "13 73 00 11 05 00 00 80 3F 00 00 00 40 00 00 60 C0 00 00 00 3F"},
        {"link in, low byte of the group", reqLink(in3, 0x102), "14 73 00 02 03 02"},
        {"link out", reqLink(out5, 1), "15 73 00 02 05 01"},
        {"polarity in", reqInv(in3, true), "16 73 00 02 03 01"},
        {"polarity out", reqInv(out5, true), "17 73 00 02 05 01"},
        {"solo", reqSolo(out5, true), "18 73 00 02 05 01"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toHex(c.payload), c.expected) << c.why;
}

TEST(LnRequests, RouteRowAlwaysCarriesEightValues)
{
    struct Case {
        const char* why;
        std::vector<float> row;
    };
    const Case cases[] = {
        {"short row padded with 0.0 so the length 33 holds", {1.0f, 0.0f, 1.0f, 1.0f, 0.0f}},
        {"full row", {1, 1, 1, 1, 1, 1, 1, 1}},
        {"longer row cut to 8", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"empty row", {}},
    };
    // A row of any size gives one channel byte and 8 * 4 value bytes, 33 = 0x21. The size is
    // asserted first because substr throws when its start lies past the end.
    for (const auto& c : cases) {
        const std::string p = reqRoute(out5, c.row);
        ASSERT_EQ(p.size(), 4u + 33u) << c.why;
        EXPECT_EQ(toHex(p.substr(0, 5)), "09 73 00 21 05") << c.why;
        for (std::size_t i = 0; i < 8; ++i)
            EXPECT_EQ(p.substr(5 + 4 * i, 4), lntest::le(i < c.row.size() ? c.row[i] : 0.0f)) << c.why << " " << i;
    }
}

TEST(LnRequests, NamesAreCutToWhatTheirFieldsHold)
{
    const std::string longName(300, 'n');
    const std::string rename = reqPresetRename(1, longName);
    // 300 letters are cut to 254, since the number takes one of the 255 bytes (FF) that the length
    // can state.
    EXPECT_EQ(toHex(rename.substr(0, 5)), "0D 73 00 FF 01") << "one-byte length: 254 name bytes + the number";
    EXPECT_EQ(rename.size(), 4u + 255u);
    // 254 letters are the longest name that fits uncut.
    EXPECT_EQ(reqPresetRename(1, std::string(254, 'n')).size(), 4u + 255u);

    // The length AB is 171: 64 name bytes, 106 zeros and a closing 0xCC. The 70 letters are
    // therefore cut at 64.
    const std::string head = reqRename(std::string(70, 'd'));
    ASSERT_EQ(head.size(), 4u + 171u);
    EXPECT_EQ(toHex(head.substr(0, 4)), "0F 73 00 AB");
    EXPECT_EQ(head.substr(4, 64), std::string(64, 'd'));
    EXPECT_EQ(head.substr(68, 106), std::string(106, '\0'));
    // The cast matters where char is signed: 0xCC would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<uint8_t>(head.back()), 0xCC);
    // The explicit 3 keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(reqRename("ab").substr(4, 3), std::string("ab\0", 3));
}
