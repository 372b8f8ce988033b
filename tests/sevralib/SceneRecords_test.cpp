// Scene records: defaults, the parameter-file bytes they make, and files of the wrong size.
#include "backends/sevralib/scene/SceneBytes.h"
#include "backends/sevralib/scene/TQ508SceneInfo.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using sevra::sceneFromBytes;
using sevra::sceneToBytes;
using sevra::tq508rw::TQ508SceneInfo;
using sevra::tq61w::TQ61WSceneInfo;

namespace {

// Reads the four bytes at off as a float, lowest byte first: 00 00 A0 41 gives 0x41A00000, which
// is 20.0. at() throws when the offset runs past the end.
float floatAt(const std::string& bytes, std::size_t off)
{
    // Assemble little-endian bytes by hand, so the test does not share the code's assumption.
    uint32_t u = 0;
    // Goes from the highest byte down, shifting as it goes. Without the cast to unsigned char, a
    // byte of 0x80 or more would be sign-extended and overwrite the upper bits.
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(bytes.at(off + i));
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

// Same byte order as floatAt; D2 04 00 00 reads as 1234.
int32_t intAt(const std::string& bytes, std::size_t off)
{
    uint32_t u = 0;
    for (int i = 3; i >= 0; --i)
        u = (u << 8) | static_cast<unsigned char>(bytes.at(off + i));
    return static_cast<int32_t>(u);
}

} // namespace

TEST(SceneRecords, Tq508DefaultFileBytes)
{
    const std::string b = sceneToBytes(TQ508SceneInfo());
    // The checks below index fixed offsets, so the size must hold first. It also shows that the
    // record has no padding, with floats at odd offsets such as 21.
    ASSERT_EQ(b.size(), 217u);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(b[15], 1);
    EXPECT_EQ(floatAt(b, 16), 20.0f);
    EXPECT_EQ(b[20], 1);
    EXPECT_EQ(floatAt(b, 21), 20000.0f);
    EXPECT_EQ(b[91], 1);
    EXPECT_EQ(floatAt(b, 92), 20.0f);
    EXPECT_EQ(floatAt(b, 97), 20000.0f);
    // Two dynamics blocks of four floats each: attack, release, threshold, ratio. The second ends
    // at 133, where the output bands begin.
    for (std::size_t off : {101u, 117u}) {
        EXPECT_EQ(floatAt(b, off), 100.0f);
        EXPECT_EQ(floatAt(b, off + 4), 100.0f);
        EXPECT_EQ(floatAt(b, off + 8), -40.0f);
        EXPECT_EQ(floatAt(b, off + 12), 1.0f);
    }
    // Bands numbered from 0, type 0, gain 0, Q 0.7.
    for (int i = 0; i < 4; ++i) {
        // A band takes 14 bytes: number, type, then frequency, gain and Q as floats. Band 2 starts
        // at 25 + 28 = 53 and its Q lies at 63.
        EXPECT_EQ(b[25 + 14 * i], i);
        EXPECT_EQ(b[26 + 14 * i], 0);
        EXPECT_FLOAT_EQ(floatAt(b, 25 + 14 * i + 10), 0.7f);
    }
    // Six output bands of 14 bytes from 133 end at 217, the end of the record.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(b[133 + 14 * i], i);
    EXPECT_EQ(intAt(b, 87), 0);
}

TEST(SceneRecords, Tq61wDefaultFileBytes)
{
    const std::string b = sceneToBytes(TQ61WSceneInfo());
    ASSERT_EQ(b.size(), 2709u);
    EXPECT_EQ(b[8], 1); // signal generator bypassed
    for (int i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 21, 22, 23})
        EXPECT_EQ(b[i], 0) << i;
    EXPECT_EQ(intAt(b, 80), 1);        // feedback level
    EXPECT_EQ(floatAt(b, 84), -90.0f); // gate threshold
    EXPECT_EQ(b[96], 2);               // generator mode
    EXPECT_EQ(intAt(b, 97), 20);
    EXPECT_EQ(floatAt(b, 101), -60.0f);
    EXPECT_EQ(b[105], 1);
    EXPECT_EQ(floatAt(b, 106), 20.0f);
    EXPECT_EQ(floatAt(b, 111), 20000.0f);
    // FIR: type 3, window 0, 1024 / 512 taps, 20, 10000, 21 and a unit impulse.
    EXPECT_EQ(b[339], 3);
    EXPECT_EQ(b[340], 0);
    EXPECT_EQ(intAt(b, 341), 1024);
    EXPECT_EQ(intAt(b, 345), 512);
    EXPECT_EQ(floatAt(b, 349), 20.0f);
    EXPECT_EQ(floatAt(b, 353), 10000.0f);
    EXPECT_EQ(floatAt(b, 357), 21.0f);
    EXPECT_EQ(floatAt(b, 361), 1.0f);
    // The 512 coefficients fill 361 to 2408. ASSERT stops at the first wrong one instead of
    // reporting hundreds.
    for (int i = 1; i < 512; ++i)
        ASSERT_EQ(floatAt(b, 361 + 4 * i), 0.0f) << i;
    for (std::size_t off : {2449u, 2465u, 2481u, 2497u, 32u, 48u, 64u})
        EXPECT_EQ(floatAt(b, off + 8), -40.0f) << off;
    // Each output has seven bands, 98 bytes, so the second output's bands start at 2611 and end at
    // 2709, the end of the record.
    for (int o = 0; o < 2; ++o)
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(b[2513 + 98 * o + 14 * i], i);
    EXPECT_EQ(b[2429], 1);
    EXPECT_EQ(b[2434], 1);
    // Output 1's low-pass has its code at 2434 + 10 = 2444, with the frequency right behind it.
    EXPECT_EQ(floatAt(b, 2444 + 1), 20000.0f);
}

TEST(SceneRecords, FileBytesRoundTripAndWrongSizesAreRefused)
{
    TQ61WSceneInfo s;
    s.outGainDb[1] = -7.25f;
    // Last band of the last output: 2513 + 98 + 6 * 14 = 2695, and the frequency follows two bytes
    // later.
    s.outPeq[1][6].freq = 17000.0f;
    s.fir.coeff[511] = 0.5f;
    const std::string b = sceneToBytes(s);
    EXPECT_EQ(floatAt(b, 2417), -7.25f);
    EXPECT_EQ(floatAt(b, 2695 + 2), 17000.0f);
    auto back = sceneFromBytes<TQ61WSceneInfo>(b);
    ASSERT_TRUE(back);
    EXPECT_EQ(sceneToBytes(*back), b);

    EXPECT_FALSE(sceneFromBytes<TQ61WSceneInfo>(b.substr(0, 2708)));
    EXPECT_FALSE(sceneFromBytes<TQ61WSceneInfo>(b + "x"));
    EXPECT_FALSE(sceneFromBytes<TQ508SceneInfo>(b));
    EXPECT_FALSE(sceneFromBytes<TQ508SceneInfo>(""));
    // The size alone decides: 217 zero bytes are no default scene and are still accepted.
    EXPECT_TRUE(sceneFromBytes<TQ508SceneInfo>(std::string(217, '\0')));
}
