// Filter-type tables, response formulas, the grid and the FIR response.
#include "orvikview/controls/FilterMath.h"
#include "orvikview/controls/base_curve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <set>
#include <string>

namespace {

constexpr double g_halfPowerDb = -3.0102999566; // 10 log10(1/2)

// Evaluates a single frequency; at(0) throws if the function returns no value, instead of reading
// past the end.
double at(hlpfResponseFn fn, double cutoff, double f, bool highPass)
{
    return fn(cutoff, {f}, highPass).at(0);
}

// Designs and evaluates at the same 44100 Hz rate; with two different rates the centre frequency
// would land elsewhere.
double biquadAt(peqDesignFn fn, double q, double freq, double gain, double f)
{
    std::vector<double> out;
    biquadResponse(out, fn(q, freq, 44100.0, gain), 44100.0, {f});
    return out.at(0);
}

TEST(FilterMathHlpf, ResponsesAtTheirCornerPoints)
{
    struct Case {
        int code;
        double f;
        bool highPass;
        double expected;
        double tol;
        const char* why;
    };
    const double fc = 1000.0;
    std::vector<Case> cases;
    for (int n = 1; n <= 8; ++n) {
        // At fc the ratio is 1 and 1 + 1^n is 2 for any order, so all eight share the half-power
        // level.
        cases.push_back({n, fc, false, g_halfPowerDb, 1e-9, "butterworth half power at fc"});
        // an octave up the order-n Butterworth reads -10 log10(1 + 4^n)
        cases.push_back({n, 2 * fc, false, -10.0 * std::log10(1.0 + std::pow(4.0, n)), 1e-9, "butterworth at 2fc"});
        // Half of fc gives a high-pass the ratio fc / f = 2, the same as a low-pass at 2fc: order
        // 1 reads -10 log10(5), about -6.99 dB.
        cases.push_back({n, fc / 2, true, -10.0 * std::log10(1.0 + std::pow(4.0, n)), 1e-9, "high-pass mirror"});
    }
    for (int code = 10; code <= 16; ++code)
        cases.push_back({code, fc, false, g_halfPowerDb, 1e-6, "bessel normalised to fc"});
    cases.push_back({15, fc, true, g_halfPowerDb, 1e-6, "bessel 7 high-pass"});
    cases.push_back({16, fc, true, g_halfPowerDb, 1e-6, "bessel 8 high-pass"});
    // A Linkwitz-Riley filter is a Butterworth applied twice, so its level in dB is double that of
    // the Butterworth.
    for (int code = 17; code <= 20; ++code)
        cases.push_back({code, fc, false, 2 * g_halfPowerDb, 1e-9, "linkwitz-riley -6.02 at fc"});
    // A tolerance of 0 makes the two flat codes match 0 dB exactly.
    cases.push_back({0, 37.0, false, 0.0, 0.0, "off is flat"});
    cases.push_back({9, 9000.0, true, 0.0, 0.0, "bessel 6dB/oct code is flat"});
    // Two order-2 Butterworths in a row: each has 1 + 2^4 = 17 at 2fc, together about -24.6 dB.
    cases.push_back({18, 2 * fc, false, -20.0 * std::log10(17.0), 1e-9, "LR24 at 2fc"});
    for (const auto& c : cases) {
        const auto fn = hlpfFuncOfCode(c.code);
        // Must be an ASSERT: the next line dereferences the optional, which is undefined when it
        // is empty.
        ASSERT_TRUE(fn.has_value()) << c.code;
        EXPECT_NEAR(at(*fn, fc, c.f, c.highPass), c.expected, c.tol) << "code " << c.code << ": " << c.why;
    }
}

TEST(FilterMathHlpf, HighPassMirrorsLowPassForEveryType)
{
    // The mirror is geometric around the 100 Hz cutoff: 100 / 50 and 200 / 100 are both 2.
    for (const auto& [code, fn] : hlpfCodeToFunc)
        EXPECT_NEAR(at(fn, 100.0, 50.0, true), at(fn, 100.0, 200.0, false), 1e-9) << int(code);
}

TEST(FilterMathHlpf, ExtremesStayPure)
{
    // The formulas straight from their definitions, over decades that reach overflow and subnormals.
    std::vector<double> freqs;
    for (double f = 1e-3; f < 1e300; f *= 3.7)
        freqs.push_back(f);
    // The high-pass ratio starts at 1e6, where w^16 is 1e96 and the level -960 dB, then shrinks
    // until the power underflows to zero and the level is 0 dB.
    const auto bw8 = butterworth8Response(1000.0, freqs, true);
    const auto lr48 = linkwitzRiley48Response(1000.0, freqs, false);
    for (size_t i = 0; i < freqs.size(); ++i) {
        const double w = 1000.0 / freqs[i];
        // The tolerance below grows with the level, since a double's rounding error does: -960 dB
        // is allowed 9.6e-7.
        const double expected = -10.0 * std::log10(1.0 + std::pow(w, 16));
        if (std::isinf(expected))
            EXPECT_EQ(bw8[i], expected) << freqs[i];
        else
            EXPECT_NEAR(bw8[i], expected, 1e-9 * std::max(1.0, std::abs(expected))) << freqs[i];
        const double v = freqs[i] / 1000.0;
        const double lrExpected = -20.0 * std::log10(1.0 + std::pow(v, 8));
        // v^8 overflows from about 3.4e41 Hz on, and the level is then -inf. Infinity minus
        // infinity is NaN, which fits no tolerance, so equal infinities are compared directly.
        if (std::isinf(lrExpected))
            EXPECT_EQ(lr48[i], lrExpected) << freqs[i];
        else
            EXPECT_NEAR(lr48[i], lrExpected, 1e-9 * std::max(1.0, std::abs(lrExpected))) << freqs[i];
    }
    EXPECT_EQ(at(butterworth2Response, 100.0, 0.0, true), -HUGE_VAL) << "high-pass at 0 Hz";
    EXPECT_EQ(at(bessel4Response, 0.0, 100.0, false), -HUGE_VAL) << "low-pass with cutoff 0";
    EXPECT_TRUE(std::isnan(at(butterworth3Response, 100.0, std::nan(""), false)));
    EXPECT_TRUE(flatResponse(100.0, {}, false).empty());
}

TEST(FilterMathTables, CodesAndFunctionsRoundTrip)
{
    EXPECT_EQ(hlpfCodeToFunc.size(), 21u);
    EXPECT_EQ(hlpfFuncToCode.size(), 20u); // codes 0 and 9 share flatResponse
    // Going back from the shared function gives the lower code, so code 9 returns as 0; the loop
    // below skips 9 for that reason.
    EXPECT_EQ(hlpfCodeOfFunc(hlpfCodeToFunc.at(9)), uint8_t(0));
    for (int code = 0; code <= 20; ++code) {
        if (code != 9) {
            EXPECT_EQ(hlpfCodeOfFunc(*hlpfFuncOfCode(code)), uint8_t(code));
        }
    }
    for (int code = 0; code <= 5; ++code)
        EXPECT_EQ(peqCodeOfFunc(*peqFuncOfCode(code)), uint8_t(code));
    // Fixed pairs are needed besides the round trip, which would still pass if two designers were
    // swapped in both tables.
    EXPECT_EQ(peqCodeToFunc.at(2), highShelfCoeffs);
    EXPECT_EQ(peqCodeToFunc.at(5), bandPassCoeffs);

    // Unknown keys give nothing and leave the tables as they were.
    for (int bad : {-1, 21, 255, 300})
        EXPECT_FALSE(hlpfFuncOfCode(bad).has_value()) << bad;
    for (int bad : {-1, 6, 255})
        EXPECT_FALSE(peqFuncOfCode(bad).has_value()) << bad;
    EXPECT_FALSE(hlpfCodeOfFunc(nullptr).has_value());
    EXPECT_FALSE(peqCodeOfFunc(nullptr).has_value());
    // Counted again after the failed lookups, because a lookup that inserts missing keys, as
    // operator[] of std::map does, would have grown the table.
    EXPECT_EQ(hlpfCodeToFunc.size(), 21u);
    EXPECT_EQ(peqCodeToFunc.size(), 6u);

    EXPECT_STREQ(hlpfTypeNames[0].text, "Off");
    EXPECT_STREQ(hlpfTypeNames[10].text, "Bessel 12dB/oct");
    EXPECT_STREQ(hlpfTypeNames[20].text, "Linkwitz-Riley 48dB/oct");
    // The length is stored beside the text, so a changed label needs its length changed with it:
    // "Off" needs 3.
    for (const auto& name : hlpfTypeNames)
        EXPECT_EQ(name.length, int(std::string(name.text).size())) << name.text;
}

TEST(FilterMathPeq, DesignersAtTheirCharacteristicPoints)
{
    struct Case {
        peqDesignFn fn;
        double q, freq, gain, f, expected;
        const char* why;
    };
    const Case cases[] = {
        {peakingCoeffs, 2.0, 1000.0, 6.0, 1000.0, 6.0, "peaking reads its gain at the centre"},
        {peakingCoeffs, 0.7, 250.0, -9.0, 250.0, -9.0, "cut as well"},
        {bandPassCoeffs, 3.0, 2000.0, 12.0, 2000.0, 0.0, "band-pass peak is 0 dB whatever the gain"},
        {unityCoeffs, 1.0, 1000.0, 12.0, 123.0, 0.0, "unity everywhere"},
        {highShelfCoeffs, 0.71, 1000.0, 8.0, 1000.0, 4.0, "shelf corner is half the gain"},
        {lowShelfCoeffs, 0.71, 1000.0, -8.0, 1000.0, -4.0, "shelf corner is half the gain"},
        {highShelfCoeffs, 0.71, 1000.0, 8.0, 20.0, 0.0, "high shelf flat far below"},
        {highShelfCoeffs, 0.71, 1000.0, 8.0, 22049.0, 8.0, "high shelf full gain at the top"},
        {lowShelfCoeffs, 0.71, 1000.0, 8.0, 20.0, 8.0, "low shelf full gain far below"},
        {lowShelfCoeffs, 0.71, 1000.0, 8.0, 22049.0, 0.0, "low shelf flat at the top"},
    };
    // The tolerance is 0.01 dB because a shelf only approaches its plateau; 20 Hz and 22049 Hz,
    // just under Nyquist at 22050, are near the ends but not at the limit.
    for (const auto& c : cases)
        EXPECT_NEAR(biquadAt(c.fn, c.q, c.freq, c.gain, c.f), c.expected, 0.01) << c.why;
    // Kept out of the table because a difference from -inf is no use to EXPECT_NEAR.
    EXPECT_EQ(biquadAt(notchCoeffs, 2.0, 1000.0, 0.0, 1000.0), -HUGE_VAL) << "notch zero is -inf dB";
}

TEST(FilterMathPeq, BiquadMatchesDirectComplexEvaluation)
{
    const std::vector<double> grid = buildFrequencyGrid();
    std::mt19937 rng(16);
    std::uniform_real_distribution<double> freq(20.0, 20000.0), q(0.31, 19.6), gain(-24.0, 18.0);
    const peqDesignFn designers[] = {peakingCoeffs, highShelfCoeffs, lowShelfCoeffs, notchCoeffs, bandPassCoeffs};
    std::vector<double> out;
    for (int band = 0; band < 300; ++band) {
        // The fixed seed repeats the draws on each run, but C++ leaves the order of argument
        // evaluation open, so compilers may hand them to different parameters. Each designer gets
        // 60 of the 300 bands.
        const biquadCoeffs k = designers[band % 5](q(rng), freq(rng), 44100.0, gain(rng));
        biquadResponse(out, k, 44100.0, grid);
        ASSERT_EQ(out.size(), grid.size());
        for (size_t i = 0; i < grid.size(); i += 7) {
            const double w = 2.0 * 3.14159265358979323846 * grid[i] / 44100.0;
            // z1 and z2 are z^-1 and z^-2 on the unit circle, so h is the transfer function at
            // this frequency.
            const std::complex<double> z1 = std::polar(1.0, -w), z2 = std::polar(1.0, -2.0 * w);
            const std::complex<double> h = (k.b0 + k.b1 * z1 + k.b2 * z2) / (k.a0 + k.a1 * z1 + k.a2 * z2);
            // Below -120 dB, close to a notch's zero, the numerator is mostly cancellation error
            // and its logarithm no longer compares to 1e-4.
            if (std::abs(h) > 1e-6) {
                ASSERT_NEAR(out[i], 20.0 * std::log10(std::abs(h)), 1e-4) << "band " << band << " f " << grid[i];
            }
        }
    }
    // out still holds the last band's levels, so an empty result shows that old content is
    // dropped.
    biquadResponse(out, peakingCoeffs(1, 1000, 44100, 3), 44100.0, {});
    EXPECT_TRUE(out.empty());
}

TEST(FilterMathPeq, ZeroDenominatorIsNotANumberAndAnyFrequencyIsEvaluated)
{
    std::vector<double> out;
    // The result is NaN rather than +inf, and each frequency still gets its entry, including 30000
    // Hz above Nyquist.
    biquadResponse(out, biquadCoeffs{1, 0, 0, 0, 0, 0}, 44100.0, {100.0, 1000.0, 30000.0});
    ASSERT_EQ(out.size(), 3u);
    for (double v : out)
        EXPECT_TRUE(std::isnan(v));
    // above Nyquist and negative frequencies take the library path; same value as the direct form
    const biquadCoeffs k = peakingCoeffs(1.0, 5000.0, 44100.0, 6.0);
    // A digital response is even in frequency and repeats every 44100 Hz, so -5000, 39100 and
    // 49100 Hz all read the 6 dB of the 5000 Hz centre.
    biquadResponse(out, k, 44100.0, {-5000.0, 5000.0, 44100.0 - 5000.0, 44100.0 + 5000.0, std::nan("")});
    EXPECT_NEAR(out[0], 6.0, 1e-9);
    EXPECT_NEAR(out[1], 6.0, 1e-9);
    EXPECT_NEAR(out[2], 6.0, 1e-9);
    EXPECT_NEAR(out[3], 6.0, 1e-9);
    EXPECT_TRUE(std::isnan(out[4]));
}

TEST(FilterMathGrid, SummedGridHasItsCounts)
{
    const std::vector<double> grid = buildFrequencyGrid();
    ASSERT_EQ(grid.size(), 6532u);
    EXPECT_EQ(grid.front(), 20.0);
    // Indices 2571 and 2572 pin the jump from 199.97 to 201. The former is compared with a
    // tolerance because the grid is summed and collects rounding error.
    EXPECT_EQ(grid[2572], 201.0);
    EXPECT_NEAR(grid[2571], 199.97, 1e-6);
    EXPECT_EQ(grid.back(), 19996.0);
    // Strictly rising, so a point repeated where the spacing changes would fail as well.
    for (size_t i = 1; i < grid.size(); ++i)
        ASSERT_LT(grid[i - 1], grid[i]);
}

// The coefficients must be in place before firResponse reads them; the caller owns the returned
// curve.
std::unique_ptr<fir_curve> firOf(std::vector<float> coeffs)
{
    auto c = std::make_unique<fir_curve>();
    c->coeffs = std::move(coeffs);
    firResponse(*c);
    return c;
}

TEST(FilterMathFir, BinsFrequenciesAndMagnitudes)
{
    struct Case {
        size_t taps;
        size_t points;
        float secondFreq;
        const char* why;
    };
    // Points are the 20 Hz entry plus the kept bins up to 20 kHz. 1024 bins are 43.07 Hz apart,
    // giving 464 + 1 = 465; with 4096 taps 1857 bins fit, less the dropped bin 1, plus 1, is 1857
    // again.
    const Case cases[] = {
        {512, 465, 44100.0f / 1024, "padded to 1024"},
        {2048, 929, 44100.0f / 2048, "bin 1 at 21.5 Hz kept"},
        {4096, 1857, 2 * 44100.0f / 4096, "bin 1 at 10.8 Hz dropped"},
    };
    for (const auto& c : cases) {
        std::vector<float> impulse(c.taps, 0.0f);
        // A unit impulse has magnitude 1 in every bin, hence 0 dB throughout.
        impulse[0] = 1.0f;
        const auto curve = firOf(impulse);
        ASSERT_EQ(curve->respFreqs.size(), c.points) << c.why;
        ASSERT_EQ(curve->respGains.size(), c.points) << c.why;
        EXPECT_EQ(curve->respFreqs[0], 20.0f) << c.why;
        EXPECT_NEAR(curve->respFreqs[1], c.secondFreq, 1e-3) << c.why;
        EXPECT_LE(curve->respFreqs.back(), 20000.0f) << c.why;
        for (float g : curve->respGains)
            ASSERT_NEAR(g, 0.0f, 1e-4) << c.why;
    }
    const auto zeros = firOf(std::vector<float>(512, 0.0f));
    EXPECT_NEAR(zeros->respFreqs[1], 43.066f, 1e-3);
    EXPECT_NEAR(zeros->respFreqs.back(), 19982.8f, 0.05);
    // Silence reads a finite -240 dB, an amplitude of 1e-12, and not -inf.
    for (float g : zeros->respGains)
        ASSERT_NEAR(g, -240.0f, 1e-3) << "all zeros";
}

TEST(FilterMathFir, EachMagnitudeStaysWithItsBin)
{
    // A two-tap average: |H(f)| = |cos(pi f / 44100)|, so every kept bin can be checked where it is.
    std::vector<float> taps(4096, 0.0f);
    taps[0] = taps[1] = 0.5f;
    const auto curve = firOf(taps);
    // Starts at 1 because entry 0 is labelled 20 Hz but carries the DC value. A magnitude shifted
    // by one bin when bin 1 is dropped would show up here.
    for (size_t i = 1; i < curve->respFreqs.size(); ++i) {
        const double f = curve->respFreqs[i];
        ASSERT_NEAR(curve->respGains[i], 20.0 * std::log10(std::cos(3.14159265358979 * f / 44100.0)), 1e-3) << f;
    }
    const auto avg = firOf({0.5f, 0.5f});
    // Without this flag the test would pass even if no entry lay at 11025 Hz, where cos(pi / 4)
    // gives half power.
    bool found = false;
    for (size_t i = 0; i < avg->respFreqs.size(); ++i)
        if (std::abs(avg->respFreqs[i] - 11025.0f) < 1e-2) { // bin 256 of 1024
            EXPECT_NEAR(avg->respGains[i], g_halfPowerDb, 1e-3);
            found = true;
        }
    EXPECT_TRUE(found);
}

void boxcarDesigner(std::vector<double>& result, unsigned taps, double, double, double, int)
{
    // The taps sum to 1, which puts DC at 0 dB.
    result.assign(taps, 1.0 / taps);
}

TEST(FilterMathFir, DesignerDrawsWithoutImportedCoefficients)
{
    fir_curve curve;
    curve.designer = boxcarDesigner;
    curve.taps = 64;
    // Has to run before firResponse, which draws from designed here since coeffs is empty.
    designFirCurve(curve);
    ASSERT_EQ(curve.designed.size(), 64u);
    firResponse(curve);
    ASSERT_EQ(curve.respFreqs.size(), 465u);
    EXPECT_NEAR(curve.respGains[0], 0.0f, 1e-4); // DC of a normalised boxcar
    // Entry 16 is bin 16: 16 * 43.07 Hz = 689 Hz, which is 44100 / 64.
    EXPECT_LT(curve.respGains[16], -60.0f);      // 689 Hz, the boxcar's first null
}

TEST(FilterMathCurves, EvaluationsWriteGridLengthGains)
{
    const std::vector<double> grid = buildFrequencyGrid();
    peq_curve band;
    band.designer = peakingCoeffs;
    band.freq = 1000.0;
    band.gain = 6.0;
    evaluatePeqCurve(band, grid);
    ASSERT_EQ(band.gains.size(), grid.size());
    band.designer = nullptr; // treated as flat, never called
    evaluatePeqCurve(band, grid);
    // The same curve is reused, so the peaking gains from the first call must be overwritten with
    // zeros.
    EXPECT_EQ(band.gains, std::vector<double>(grid.size(), 0.0));

    hlpf_curve lp;
    lp.response = butterworth2Response;
    lp.freq = 1000.0;
    evaluateHlpfCurve(lp, grid);
    ASSERT_EQ(lp.gains.size(), grid.size());
    // The grid ends at 19996 Hz, 19.996 times the cutoff; order 2 raises that to the 4th power,
    // about -52 dB.
    EXPECT_NEAR(lp.gains.back(), -10.0 * std::log10(1.0 + std::pow(19.996, 4)), 1e-9);
    lp.response = nullptr;
    evaluateHlpfCurve(lp, grid);
    EXPECT_EQ(lp.gains, std::vector<double>(grid.size(), 0.0));
}

} // namespace
