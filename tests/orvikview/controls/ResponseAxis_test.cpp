// The response view's axis against its formulas, worked out by hand: x(f) = left + width *
// log10(f / 20) / 3, y(dB) = top + (bottom - top) * (1 - (dB - minDb) / (maxDb - minDb)), their
// inverses, and the view's edge rules for handles, drawn levels and drags.
#include "orvikview/controls/ResponseAxis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A plot from x 30 to 630 and y 5 to 425 with the pages' range -24 .. +18 dB: one decade is
// 200 px, one dB 10 px.
const ResponseAxis g_axis(QRectF(30, 5, 600, 420), -24, 18);

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ResponseAxis, FrequencyAcrossAndLevelUp)
{
    struct Case {
        double f;
        double x;
        const char* why;
    };
    for (const Case& c :
         {Case{20, 30, "20 Hz at the left edge"}, Case{200, 230, "one decade in"}, Case{2000, 430, "two decades"},
          Case{20000, 630, "20 kHz at the right edge"}, Case{20 * std::sqrt(10.0), 130, "half a decade"},
          Case{2, -170, "below 20 Hz: left of the plot, not held"},
          Case{200000, 830, "above 20 kHz: right of the plot"}}) {
        EXPECT_NEAR(g_axis.xOfFreq(c.f), c.x, 1e-9) << c.why;
        EXPECT_NEAR(g_axis.freqOfX(c.x), c.f, 1e-9 * c.f) << c.why;
    }
    struct Level {
        double db;
        double y;
        const char* why;
    };
    for (const Level& c : {Level{18, 5, "maxDb at the top edge"}, Level{-24, 425, "minDb at the bottom edge"},
                           Level{0, 185, "0 dB 18 dB below the top"}, Level{6, 125, "+6 dB"},
                           Level{-30, 485, "below the range: under the plot"}}) {
        EXPECT_NEAR(g_axis.yOfDb(c.db), c.y, 1e-9) << c.why;
        EXPECT_NEAR(g_axis.dbOfY(c.y), c.db, 1e-9) << c.why;
    }
    // The view's own default range on the same plot: 28 dB over 420 px, 15 px a dB.
    const ResponseAxis defaults(QRectF(30, 5, 600, 420), -16, 12);
    EXPECT_NEAR(defaults.yOfDb(12), 5, 1e-9);
    EXPECT_NEAR(defaults.yOfDb(-6), 275, 1e-9);
    EXPECT_NEAR(defaults.dbOfY(425), -16, 1e-9);
}

TEST(ResponseAxis, FrequenciesWithoutAnXAreLeftToTheEdgeRules)
{
    EXPECT_EQ(g_axis.xOfFreq(0), -kInf);
    EXPECT_TRUE(std::isnan(g_axis.xOfFreq(-5)));
    struct Case {
        double f;
        double shown;
        const char* why;
    };
    for (const Case& c :
         {Case{0, 20, "zero at 20 Hz"}, Case{-5, 20, "negative at 20 Hz"}, Case{kNaN, 20, "NaN"},
          Case{-kInf, 20, "-inf"}, Case{kInf, 20000, "+inf at 20 kHz"},
          Case{1e6, 1e6, "finite and positive: as it is, past the edge"}, Case{1000, 1000, "ordinary"}}) {
        EXPECT_EQ(ResponseAxis::shownFreq(c.f), c.shown) << c.why;
    }
    EXPECT_EQ(g_axis.handleCentre(0, kNaN), QPointF(30, 425)) << "no frequency, no gain: bottom left";
    EXPECT_EQ(g_axis.handleCentre(kInf, -kInf), QPointF(630, 425));
    EXPECT_EQ(g_axis.handleCentre(200, 6), QPointF(230, 125));
    EXPECT_EQ(g_axis.handleCentre(200, 30), QPointF(230, 5 - 120)) << "a finite gain is not held";
}

TEST(ResponseAxis, DrawnLevelsAndDragsStayOnThePlot)
{
    struct Case {
        double v;
        double drawn;
        const char* why;
    };
    for (const Case& c : {Case{3, 3, "inside"}, Case{100, 18, "above: the top"}, Case{-100, -24, "below: the bottom"},
                          Case{kNaN, -24, "NaN at the bottom"}, Case{kInf, 18, "+inf at the top"}}) {
        EXPECT_EQ(g_axis.clampDb(c.v), c.drawn) << c.why;
    }
    // 30 px left of the plot is 0.15 decade below 20 Hz; 70 px right of it 0.35 above 20 kHz.
    EXPECT_NEAR(g_axis.freqOfX(0), 20 * std::pow(10.0, -0.15), 1e-9);
    EXPECT_EQ(g_axis.dragFreq(0), 20.0);
    EXPECT_EQ(g_axis.dragFreq(700), 20000.0);
    EXPECT_NEAR(g_axis.dragFreq(330), 20 * std::pow(10.0, 1.5), 1e-9);
    EXPECT_EQ(g_axis.dragDb(-100), 18.0) << "above the plot";
    EXPECT_EQ(g_axis.dragDb(600), -24.0) << "below it";
    EXPECT_NEAR(g_axis.dragDb(185), 0.0, 1e-12);
}

} // namespace
