// Delay in milliseconds to samples at 48 kHz, as every page sends it.
#include "orvikview/pages/DelaySamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Two tables pin the conversions between milliseconds and samples, at 48 samples per ms, and a
// closing loop ties them together by sending counts through both.
TEST(DelaySamples, TruncatesAfterTheRoundingAllowance)
{
    // An allowance of 0.025 sample is added before the cut toward zero. A value rounded to three
    // decimals is off by at most 0.0005 ms, or 0.024 sample, so 0.979 gives 46.992 + 0.025 =
    // 47.017 and counts as 47.
    const struct {
        double ms;
        int32_t samples;
        const char* why;
    } cases[] = {
        {1.5, 72, "72.0"},
        {0.1, 4, "4.8 cut"},
        {0.02, 0, "0.96 cut"},
        {0.01, 0, "0.48 cut"},
        {10.5, 504, "504.0"},
        {500.0, 24000, "the longest delay"},
        {0.979, 47, "46.992: 47 samples as the three-decimal box shows them"},
        {0.0, 0, "none"},
        {-0.5, -23, "negative: -24 + 0.025 cut toward zero"},
        {std::nan(""), 0, "not a number"},
        {std::numeric_limits<double>::infinity(), 0, "infinite"},
        {1e300, std::numeric_limits<int32_t>::max(), "saturates"},
        {-1e300, std::numeric_limits<int32_t>::min(), "saturates"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(msToSamples(c.ms), c.samples) << c.ms << ": " << c.why;
}

TEST(DelaySamples, CachedCountsShowAsFractionalMilliseconds)
{
    // Counts are unsigned here but signed on the way back, so 0xFFFFFFFF is tested in this
    // direction only; the round trip below stops at 24000.
    const struct {
        uint32_t samples;
        double ms;
        const char* why;
    } cases[] = {
        {100, 100.0 / 48.0, "2.083: the fraction stays"},
        {47, 47.0 / 48.0, "under one ms is not 0"},
        {48, 1.0, "one ms"},
        {24000, 500.0, "the longest delay"},
        {0, 0.0, "none"},
        {0xFFFFFFFFu, 4294967295.0 / 48.0, "the widest count a link carries"},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(samplesToMs(c.samples), c.ms) << c.samples << ": " << c.why;
    // What a page shows and sends back is the count it was given.
    for (uint32_t s : {1u, 47u, 100u, 4801u, 24000u})
        EXPECT_EQ(msToSamples(samplesToMs(s)), int32_t(s)) << s;
}

} // namespace
