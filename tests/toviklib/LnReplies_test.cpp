// LN reply parsers: the fields of every reply, short frames and non-finite floats dropped, the head.
#include "backends/toviklib/ln/LnReplies.h"
#include "tests/toviklib/LnBytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace tovik::ln;
using lntest::frame;
using lntest::hex;
using lntest::le;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Payload of a reply with channel ch and the given field bytes.
std::string data(uint8_t ch, const std::string& fields)
{
    // Built by count, so channel 0 becomes a real NUL byte instead of an empty string.
    return std::string(1, static_cast<char>(ch)) + fields;
}

} // namespace

TEST(LnReplies, FieldsOfEveryReply)
{
    // The command number tells input from output: gain 1 is an input and gain 2 an output, and the
    // same holds for 3 and 4 with bands, or 22 and 23 with inversion. The device id is handed on
    // as decimal text.
    auto g = parseGain(frame(2, data(4, le(-6.5f)), 77));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->ref.channel, 4);
    EXPECT_TRUE(g->ref.output);
    EXPECT_EQ(g->ref.deviceId, "77");
    EXPECT_FLOAT_EQ(g->gain, -6.5f);
    EXPECT_FALSE(parseGain(frame(1, data(0, le(1))))->ref.output);

    // Band and type are single bytes after the channel, followed by three floats: frequency, gain
    // and q.
    auto p = parsePeq(frame(3, data(1, hex("05 02") + le(1000) + le(-3) + le(2.5f))));
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->ref.output);
    EXPECT_EQ(p->band, 5);
    EXPECT_EQ(p->value.type, 2);
    EXPECT_FLOAT_EQ(p->value.freq, 1000);
    EXPECT_FLOAT_EQ(p->value.gain, -3);
    EXPECT_FLOAT_EQ(p->value.q, 2.5f);
    EXPECT_TRUE(parsePeq(frame(4, data(1, hex("05 02") + le(1) + le(1) + le(1))))->ref.output);

    // The delay is a big-endian integer: 00 01 00 02 reads as 0x10002, or 65538.
    auto d = parseDelay(frame(6, data(2, hex("00 01 00 02"))));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->ref.output);
    EXPECT_EQ(d->delay, 0x10002);

    // Mute turns the byte into a flag, and 2 counts as on just like 1; link keeps its number. The
    // off case builds its NUL by count, because a "\0" literal would become an empty string and
    // leave the payload a byte short.
    EXPECT_TRUE(parseMute(frame(7, data(0, "\x02")))->on);
    EXPECT_FALSE(parseMute(frame(8, data(0, std::string(1, '\0'))))->on);
    EXPECT_TRUE(parseMute(frame(8, data(0, "\x01")))->ref.output);
    EXPECT_TRUE(parseInv(frame(23, data(0, "\x01")))->ref.output);
    EXPECT_FALSE(parseInv(frame(22, data(0, "\x01")))->ref.output);
    EXPECT_EQ(parseLink(frame(21, data(0, "\x03")))->link, 3);
    EXPECT_TRUE(parseLink(frame(21, data(0, "\x03")))->ref.output);

    // Crosspoints come back as exactly 0 or 1, not as the received gain: 0.99 gives 0, while 1.5
    // and 2.0 both give 1.
    std::string row;
    for (float v : {1.0f, 0.99f, 2.0f, 0.0f, -1.0f, 1.0f, 0.5f, 1.5f})
        row += le(v);
    auto r = parseRoute(frame(9, data(3, row)));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ref.output);
    EXPECT_EQ(r->values, (std::array<float, 8>{1, 0, 1, 0, 0, 1, 0, 1})) << "1.0 or more is on";

    auto h = parseHLpf(frame(10, data(1, "\x07" + le(20) + "\x03" + le(20000))));
    ASSERT_TRUE(h);
    EXPECT_TRUE(h->ref.output);
    EXPECT_EQ(h->value.hpType, 7);
    EXPECT_FLOAT_EQ(h->value.hpFreq, 20);
    EXPECT_EQ(h->value.lpType, 3);
    EXPECT_FLOAT_EQ(h->value.lpFreq, 20000);

    // Compressor and limiter share one layout: attack, release, threshold, ratio. Here the command
    // decides both the kind and the side, 18 for an input and 19 for an output.
    const std::string dyn = le(1) + le(2) + le(-20) + le(4);
    auto c = parseComp(frame(18, data(1, dyn)));
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->ref.output);
    EXPECT_FLOAT_EQ(c->value.attack, 1);
    EXPECT_FLOAT_EQ(c->value.release, 2);
    EXPECT_FLOAT_EQ(c->value.threshold, -20);
    EXPECT_FLOAT_EQ(c->value.ratio, 4);
    EXPECT_TRUE(parseLimit(frame(19, data(1, dyn)))->ref.output);

    // The first byte is the preset number, not a channel. The name field is 20 bytes starting at
    // payload byte 3 and ends at its first NUL, so "tail" behind it must not leak into the name.
    auto s = parseScene(frame(0xFE, hex("07 01 00") + "Preset seven" + std::string(8, '\0') + "tail"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->preset, 7);
    EXPECT_EQ(s->state, 1);
    EXPECT_EQ(s->name, "Preset seven");
    auto full = parseScene(frame(0xFE, hex("01 01 00") + std::string(20, 'z')));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->name, std::string(20, 'z')) << "a 20-byte name without NUL";
}

// Parsers return an empty optional for a bad payload, so callers must test the result before
// reading it.
TEST(LnReplies, ShortFramesAndNonFiniteFloatsGiveNothing)
{
    using Parser = std::function<bool(const std::string&)>;
    struct Case {
        const char* name;
        uint8_t cmd;
        std::string fields; // after the channel byte
        Parser parse;
        int nanAt; // offset of a float in fields to spoil, -1: none
    };
    const std::string dyn = le(1) + le(2) + le(3) + le(4);
    std::string row;
    for (int i = 0; i < 8; ++i)
        row += le(1);
    // Each fields string has exactly the shortest length its parser accepts. The offsets hit
    // different floats: 6 is the gain in peq and the low-pass frequency in hlpf, 28 is the last
    // crosspoint in route. Delay, mute, link, inv and scene have no float to spoil.
    const Case cases[] = {
        {"gain", 1, le(1), [](auto& f) { return bool(parseGain(f)); }, 0},
        {"peq", 3, "\x01\x02" + le(1) + le(1) + le(1), [](auto& f) { return bool(parsePeq(f)); }, 6},
        {"delay", 5, hex("00 00 00 01"), [](auto& f) { return bool(parseDelay(f)); }, -1},
        {"mute", 7, "\x01", [](auto& f) { return bool(parseMute(f)); }, -1},
        {"route", 9, row, [](auto& f) { return bool(parseRoute(f)); }, 28},
        {"hlpf", 10, "\x01" + le(1) + "\x01" + le(1), [](auto& f) { return bool(parseHLpf(f)); }, 6},
        {"comp", 18, dyn, [](auto& f) { return bool(parseComp(f)); }, 12},
        {"limit", 19, dyn, [](auto& f) { return bool(parseLimit(f)); }, 4},
        {"link", 20, "\x01", [](auto& f) { return bool(parseLink(f)); }, -1},
        {"inv", 22, "\x01", [](auto& f) { return bool(parseInv(f)); }, -1},
        {"scene", 0xFE, std::string(22, 'a'), [](auto& f) { return bool(parseScene(f)); }, -1},
    };
    for (const auto& c : cases) {
        const std::string good = data(1, c.fields);
        // The intact payload must parse first; otherwise the failures below would prove nothing.
        EXPECT_TRUE(c.parse(frame(c.cmd, good))) << c.name;
        EXPECT_FALSE(c.parse(frame(c.cmd, good.substr(0, good.size() - 1)))) << c.name << ": one byte short";
        EXPECT_FALSE(c.parse(frame(c.cmd, ""))) << c.name << ": no payload";
        if (c.nanAt >= 0) {
            std::string spoiled = good;
            // The added 1 skips the channel byte. Replacing four bytes with four keeps the length,
            // so only the value can cause the rejection, and infinity then overwrites the NaN in
            // the same place.
            spoiled.replace(1 + static_cast<std::size_t>(c.nanAt), 4, le(kNaN));
            EXPECT_FALSE(c.parse(frame(c.cmd, spoiled))) << c.name << ": NaN";
            spoiled.replace(1 + static_cast<std::size_t>(c.nanAt), 4, le(std::numeric_limits<float>::infinity()));
            EXPECT_FALSE(c.parse(frame(c.cmd, spoiled))) << c.name << ": infinity";
        }
    }
    EXPECT_FALSE(parseGain("")) << "empty input";
}

TEST(LnReplies, HeadJoinsNameAndNumberWithinSixtyFourBytes)
{
    // Builds a head payload with the name in bytes 0 to 63, the number at 88, the preset at 149
    // and the type at 170. The size must be at least 171, or the writes at the end run past the
    // string.
    auto headData = [](const std::string& name, int32_t number, std::size_t size) {
        std::string d(size, '\0');
        d.replace(0, std::min<std::size_t>(name.size(), 64), name.substr(0, 64));
        std::memcpy(&d[88], &number, 4);
        d[149] = 3;
        d[170] = '\x48';
        return d;
    };
    struct Case {
        const char* why;
        std::string payload;
        std::string name;
        uint8_t type;
    };
    // The name is the name field, a dash and the number, cut to 64 bytes. 62 letters and "-7" just
    // fit; 63 letters and "-12" make 66, so only the dash survives. A short payload is still
    // accepted, unlike in the other parsers: "Tiny" gets number 0 and type 0xCC.
    const Case cases[] = {
        {"plain head", headData("LN57 Stage", 12, 171), "LN57 Stage-12", 0x48},
        {"negative number", headData("X", -5, 171), "X--5", 0x48},
        {"joined text of exactly 64 bytes", headData(std::string(62, 'N'), 7, 171), std::string(62, 'N') + "-7", 0x48},
        {"joined text cut to its first 64 bytes", headData(std::string(63, 'N'), 12, 171), std::string(63, 'N') + "-",
         0x48},
        {"64-byte name keeps its 64-byte field", headData(std::string(64, 'N'), 123, 171), std::string(64, 'N'), 0x48},
        {"payload over 171 bytes: only 171 copied", headData("Big", 1, 200) + "more", "Big-1", 0x48},
        {"short payload: the rest stays unset (type 0xCC)", std::string("Tiny"), "Tiny-0", 0xCC},
    };
    for (const auto& c : cases) {
        auto h = parseHead(frame(16, c.payload, 0x0A0B0C));
        ASSERT_TRUE(h) << c.why;
        EXPECT_EQ(h->ref.deviceId, std::to_string(0x0A0B0C)) << c.why;
        EXPECT_EQ(h->head->name(), c.name) << c.why;
        EXPECT_EQ(h->head->type(), c.type) << c.why;
    }
    auto h = parseHead(frame(16, headData("A", 1, 171)));
    EXPECT_EQ(h->head->preset(), 3);
    EXPECT_FALSE(parseHead("short")) << "not a frame";
}

TEST(LnReplies, LevelsOfInputsThenOutputs)
{
    // Payload layout: input levels in bytes 0 to 7, input flags in 8, output levels in 9 to 20,
    // output flags in 21. Bit n of a flag byte belongs to channel n, so 0x05 marks inputs 0 and 2.
    std::string d(22, '\0');
    for (int i = 0; i < 8; ++i)
        d[static_cast<std::size_t>(i)] = static_cast<char>(10 + i);
    d[8] = '\x05'; // inputs 0 and 2
    for (int j = 0; j < 12; ++j)
        d[static_cast<std::size_t>(9 + j)] = static_cast<char>(100 + j);
    d[21] = '\x81'; // outputs 0 and 7
    const std::string f = frame(17, d, 9);
    ASSERT_EQ(f.size(), 34u);

    // The two counts are the inputs and outputs wanted. Entries list the inputs first and channel
    // numbers restart for the outputs, so entry 2 is output 0, read from byte 9 and not from byte
    // 2.
    auto ln31 = parseLevels(f, 2, 6);
    ASSERT_EQ(ln31.entries.size(), 8u);
    EXPECT_EQ(ln31.ref.deviceId, "9");
    EXPECT_EQ(ln31.entries[0].level, 10);
    EXPECT_EQ(ln31.entries[0].dynamics, 1);
    EXPECT_EQ(ln31.entries[1].dynamics, 0);
    EXPECT_FALSE(ln31.entries[1].output);
    EXPECT_TRUE(ln31.entries[2].output);
    EXPECT_EQ(ln31.entries[2].channel, 0);
    EXPECT_EQ(ln31.entries[2].level, 100);

    auto ln93 = parseLevels(f, 8, 8);
    ASSERT_EQ(ln93.entries.size(), 16u);
    std::vector<int> outFlags;
    for (const auto& e : ln93.entries)
        if (e.output)
            outFlags.push_back(e.dynamics);
    EXPECT_EQ(outFlags, (std::vector<int>{1, 0, 0, 0, 0, 0, 0, 1})) << "0x81 flags outputs 0 and 7";
    EXPECT_EQ(ln93.entries[2].dynamics, 1) << "input 2";

    // Larger counts are capped at what the frame carries, 8 + 12 = 20 entries.
    EXPECT_EQ(parseLevels(f, 20, 20).entries.size(), 20u) << "at most 8 inputs and 12 outputs";
    // There is no optional here: a frame of the wrong size shows only as an empty entry list.
    EXPECT_TRUE(parseLevels(f + "x", 2, 6).entries.empty()) << "not exactly 34 bytes";
    EXPECT_TRUE(parseLevels(f.substr(0, 33), 2, 6).entries.empty());
}
