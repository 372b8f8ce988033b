// LN parameter image: the defaults of a new image and where each probe reply is stored.
#include "backends/toviklib/image/PresetParas.h"
#include "tests/toviklib/LnBytes.h"

#include <gtest/gtest.h>

using namespace tovik::ln;
using lntest::frame;
using lntest::le;

// Walks every input and output channel, so a default that is set for the first channel only would
// show.
TEST(PresetParas, NewImageHoldsTheDefaults)
{
    const auto image = std::make_unique<PresetParas>();
    for (const auto& c : image->in) {
        for (const auto& b : c.peq) {
            EXPECT_EQ(b.type, 1);
            EXPECT_EQ(float(b.gain), 0.0f);
            // Must be compared with 0.7f, not 0.7: the float nearest to 0.7 differs from the
            // double, and an exact comparison would fail.
            EXPECT_EQ(float(b.q), 0.7f);
            EXPECT_EQ(float(b.freq), 0.0f);
        }
        EXPECT_EQ(float(c.comp.attack), 10.0f);
        EXPECT_EQ(float(c.comp.release), 10.0f);
        EXPECT_EQ(float(c.comp.threshold), -48.0f);
        EXPECT_EQ(float(c.comp.ratio), 1.0f);
        EXPECT_EQ(float(c.gain), 0.0f);
        EXPECT_EQ(c.mute, 0);
    }
    for (const auto& c : image->out) {
        EXPECT_EQ(float(c.limit.threshold), -48.0f);
        EXPECT_EQ(c.peq[8].type, 1);
        EXPECT_EQ(c.solo, 0);
        EXPECT_EQ(float(c.route[0]), 0.0f);
    }
    // Reserved bytes and the head are zero (they are carried into parameter files).
    const auto* raw = reinterpret_cast<const uint8_t*>(image.get());
    // These checks use byte offsets from the start of the image, so they depend on its exact
    // layout, not on field names.
    for (std::size_t i = 0; i < 22; ++i)
        EXPECT_EQ(raw[i], 0);
    EXPECT_EQ(raw[1134 + 159], 0);
}

// All replies go into one image and the fields are read after the last one, so a reply that
// overwrites a field checked below for another case is noticed too.
TEST(PresetParas, ProbeRepliesLandInTheirFields)
{
    auto image = std::make_unique<PresetParas>();
    std::string log;
    struct Case {
        const char* why;
        std::string frame;
        bool stored;
    };
    std::string row;
    // The last value is 2.0 on purpose: it is stored as 1.0, while the 1.0 at index 1 stays as it
    // is.
    for (float v : {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 2.0f})
        row += le(v);
    // The third value, -10, ends up in threshold and the fourth, 2, in ratio, for compressor and
    // limiter alike.
    const std::string dyn = le(3) + le(4) + le(-10) + le(2);
    // The first data byte is the channel index, counted from 0, so output 11 is accepted and 12
    // refused. Strings with zero bytes are built with an explicit length, as a plain literal would
    // stop at the first zero. The short gain frame carries only 3 of the 4 float bytes and must be
    // refused.
    const Case cases[] = {
        {"input gain", frame(1, "\x01" + le(-3.5f)), true},
        {"output gain of output 11", frame(2, "\x0B" + le(6.0f)), true},
        {"output 12 lies outside the image", frame(2, "\x0C" + le(6.0f)), false},
        {"input PEQ band 6", frame(3, std::string("\x02\x06\x03", 3) + le(1000) + le(-2) + le(1.5f)), true},
        {"input band 7 lies outside", frame(3, std::string("\x02\x07\x03", 3) + le(1000) + le(-2) + le(1.5f)), false},
        {"output band 8", frame(4, std::string("\x00\x08\x02", 3) + le(500) + le(1) + le(2)), true},
        {"input delay", frame(5, std::string("\x01\x00\x00\x01\x00", 5)), true},
        {"output mute", frame(8, std::string("\x03\x01", 2)), true},
        {"route row", frame(9, std::string(1, '\x04') + row), true},
        {"high/low pass", frame(10, std::string("\x05\x08", 2) + le(20) + "\x03" + le(18000)), true},
        {"compressor", frame(18, std::string(1, '\x01') + dyn), true},
        {"limiter", frame(19, std::string(1, '\x02') + dyn), true},
        {"input link", frame(20, std::string("\x01\x05", 2)), true},
        {"output polarity", frame(23, std::string("\x06\x01", 2)), true},
        {"levels are no setting", frame(17, std::string(22, '\0')), false},
        {"short gain frame", frame(1, "\x01" + le(1).substr(0, 3)), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(storeReply(*image, c.frame, log), c.stored) << c.why;
    EXPECT_EQ(float(image->in[1].gain), -3.5f);
    EXPECT_EQ(float(image->out[11].gain), 6.0f);
    EXPECT_EQ(image->in[2].peq[6].type, 3);
    EXPECT_EQ(float(image->in[2].peq[6].freq), 1000.0f);
    EXPECT_EQ(float(image->out[0].peq[8].q), 2.0f);
    // The delay arrives high byte first: 00 00 01 00 is 256. Read low byte first it would be
    // 65536.
    EXPECT_EQ(int32_t(image->in[1].delay), 256);
    EXPECT_EQ(image->out[3].mute, 1);
    EXPECT_EQ(float(image->out[4].route[1]), 1.0f);
    EXPECT_EQ(float(image->out[4].route[7]), 1.0f);
    EXPECT_EQ(float(image->out[4].route[0]), 0.0f);
    // The pair arrives as type 8, 20, type 3, 18000. Checking the first and last value shows that
    // the single-byte types do not shift the floats after them.
    EXPECT_EQ(image->out[5].hlpf.hpType, 8);
    EXPECT_EQ(float(image->out[5].hlpf.lpFreq), 18000.0f);
    EXPECT_EQ(float(image->in[1].comp.threshold), -10.0f);
    EXPECT_EQ(float(image->out[2].limit.ratio), 2.0f);
    EXPECT_EQ(image->in[1].link, 5);
    EXPECT_EQ(image->out[6].inv, 1);
    EXPECT_EQ(float(image->out[0].gain), 0.0f) << "the rejected output 12 wrote nowhere";
}
