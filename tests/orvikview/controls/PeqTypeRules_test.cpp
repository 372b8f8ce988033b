// The PEQ type rules against the band row's and the response view's descriptions: which of
// frequency, gain and Q each type has, and the two shelf Q values with where each applies.
#include "orvikview/controls/PeqTypeRules.h"

#include <gtest/gtest.h>

namespace {

using PeqTypeRules::Gain;

biquadCoeffs unnamedDesigner(double, double, double, double)
{
    return biquadCoeffs{};
}

TEST(PeqTypeRules, OneRowPerTypeAsTheRowAndTheViewDescribeIt)
{
    struct Case {
        int code;
        peqDesignFn designer;
        bool freq;
        Gain gain;
        bool q;
        std::optional<double> rowQ;
        std::optional<double> menuQ;
        const char* why;
    };
    const Case cases[] = {
        {0, unityCoeffs, false, Gain::None, false, {}, {}, "off: all three boxes off, a drag is ignored"},
        {1, peakingCoeffs, true, Gain::Free, true, {}, {}, "peaking: everything edits, the wheel steps Q"},
        {2, highShelfCoeffs, true, Gain::Free, false, 0.7, 0.71, "shelf: Q box off, no wheel; the list sets 0.70"},
        {3, lowShelfCoeffs, true, Gain::Free, false, 0.7, 0.71, "and the curve menu 0.71"},
        {4, notchCoeffs, true, Gain::Zero, true, {}, {}, "notch: gain held at 0 dB, frequency and Q edit"},
        {5, bandPassCoeffs, true, Gain::Zero, true, {}, {}, "band-pass: as the notch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const PeqTypeRules::Row* r = PeqTypeRules::ofCode(c.code);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->code, c.code);
        EXPECT_EQ(r->designer, c.designer);
        EXPECT_EQ(r->freq, c.freq);
        EXPECT_EQ(r->gain, c.gain);
        EXPECT_EQ(r->q, c.q);
        EXPECT_EQ(r->rowQ, c.rowQ);
        EXPECT_EQ(r->menuQ, c.menuQ);
        EXPECT_EQ(&PeqTypeRules::ofDesigner(c.designer), r);
    }
}

TEST(PeqTypeRules, CodesAndDesignersWithoutARow)
{
    for (int code : {-1, 6, 255})
        EXPECT_EQ(PeqTypeRules::ofCode(code), nullptr) << code;
    // A band whose designer no type names still drags and wheels as a peaking band.
    for (peqDesignFn fn : {peqDesignFn(nullptr), &unnamedDesigner}) {
        const PeqTypeRules::Row& r = PeqTypeRules::ofDesigner(fn);
        EXPECT_TRUE(r.freq);
        EXPECT_EQ(r.gain, Gain::Free);
        EXPECT_TRUE(r.q);
        EXPECT_FALSE(r.menuQ);
    }
}

} // namespace
