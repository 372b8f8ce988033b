// Delay in milliseconds to samples at 48 kHz, as every page sends it.
#include "orvikview/pages/DelaySamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(DelaySamples, TruncatesAfterTheRoundingAllowance)
{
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

} // namespace
