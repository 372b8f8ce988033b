// Pictures of the frequency-response view for a person to check (tests/controls_screenshots.sh).
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/base_curve.h"
#include "orvikview/controls/q_curve_share_view.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// Renders the frequency-response view in typical and extreme set-ups and saves the pictures to be
// judged by eye; a few numeric checks accompany them. band and pass build curves, and a Shot
// supplies the application, the palette and a shown view. A test creates the Shot first, because
// the curve helpers take their colours from the palette its constructor fills, then adds curves
// and calls save, which paints the view. Results computed while painting, such as m_sum and
// respFreqs, are read after that.
std::shared_ptr<peq_curve> band(peqDesignFn fn, double freq, double gain, double q, int index)
{
    auto c = std::make_shared<peq_curve>();
    c->designer = fn;
    c->freq = freq;
    c->gain = gain;
    c->q = q;
    c->name = QString::number(index + 1);
    c->color = paletteColor(index);
    return c;
}

std::shared_ptr<hlpf_curve> pass(bool highPass, hlpfResponseFn fn, double freq)
{
    auto c = std::make_shared<hlpf_curve>();
    c->highPass = highPass;
    c->response = fn;
    c->freq = freq;
    c->name = highPass ? QStringLiteral("H") : QStringLiteral("L");
    c->color = paletteColor(1);
    return c;
}

struct AppFirst {
    AppFirst() { guiTestApp(); }
};

struct Shot {
    AppFirst app; // before any widget
    q_curve_share_view view;
    std::vector<std::shared_ptr<base_curve>> held; // the owner's references
    Shot(int w, int h)
    {
        fillColorPalette(32);
        view.m_background = QColor(24, 24, 28);
        view.resize(w, h);
        view.show();
    }
    void add(std::shared_ptr<base_curve> c)
    {
        held.push_back(c);
        view.addCurve(c);
    }
    void save(const char* name) { saveScreenshot(view.grab().toImage(), QString::fromLatin1(name)); }
};

// One band of every type, the high- and low-pass, and the current band filled.
void addEveryType(Shot& s, const std::shared_ptr<base_curve>& current)
{
    s.add(pass(true, bessel2Response, 40.0));
    s.add(pass(false, linkwitzRiley24Response, 16000.0));
    s.add(band(unityCoeffs, 60.0, 0.0, 0.7, 0));
    s.add(band(lowShelfCoeffs, 120.0, 5.0, 0.71, 1));
    s.add(band(notchCoeffs, 400.0, 0.0, 4.0, 2));
    s.add(band(bandPassCoeffs, 1500.0, 0.0, 2.0, 3));
    s.add(band(highShelfCoeffs, 8000.0, -6.0, 0.71, 4));
    // Must be the last one added: an added band becomes the current one, so a later add would move
    // the fill.
    s.add(current);
}

TEST(CurveViewScreenshots, PeqAtSixHundred)
{
    Shot s(600, 300);
    addEveryType(s, band(peakingCoeffs, 2500.0, 8.0, 1.4, 5));
    s.save("curveview_peq_600");
}

TEST(CurveViewScreenshots, PeqAtFourHundred)
{
    Shot s(400, 240);
    addEveryType(s, band(peakingCoeffs, 2500.0, 8.0, 1.4, 5));
    s.save("curveview_peq_400");
}

TEST(CurveViewScreenshots, FillOfEachType)
{
    struct Case {
        peqDesignFn fn;
        double gain;
        const char* name;
    };
    // The shelf gains of 14 and -20 lie outside the default axis of -16 to 12 dB, so those two
    // curves run past the edge of the plot.
    const Case cases[] = {
        {peakingCoeffs, -9.0, "curveview_fill_peaking"},
        {highShelfCoeffs, 14.0, "curveview_fill_hishelf_beyond"},
        {lowShelfCoeffs, -20.0, "curveview_fill_loshelf_beyond"},
        {bandPassCoeffs, 0.0, "curveview_fill_bandpass"},
        {notchCoeffs, 0.0, "curveview_fill_notch"},
    };
    for (const auto& c : cases) {
        Shot s(400, 200);
        s.add(band(c.fn, 1000.0, c.gain, 1.0, 3));
        s.save(c.name);
    }
}

TEST(CurveViewScreenshots, SumClampedAlongTheTop)
{
    Shot s(600, 300);
    // Two overlapping 10 dB peaks add up to more than the 12 dB top between 800 and 1200 Hz.
    s.add(band(peakingCoeffs, 800.0, 10.0, 0.8, 0));
    s.add(band(peakingCoeffs, 1200.0, 10.0, 0.8, 1));
    s.add(band(lowShelfCoeffs, 100.0, -12.0, 0.71, 2));
    s.save("curveview_sum_clamped");
    for (double v : s.view.m_sum)
        ASSERT_LE(v, s.view.m_maxDb);
}

TEST(CurveViewScreenshots, FirLowPass)
{
    Shot s(600, 300);
    s.view.m_kinds = {4};
    s.view.m_minDb = -100;
    s.view.m_maxDb = 10;
    s.view.m_dbStep = 10;
    // 512-tap windowed-sinc low-pass at 3 kHz (Blackman window).
    auto fir = std::make_shared<fir_curve>();
    fir->color = QColor(0, 200, 255);
    fir->coeffs.resize(512);
    const double pi = 3.14159265358979323846, fc = 3000.0 / 44100.0;
    for (int n = 0; n < 512; ++n) {
        // The centre 255.5 lies between two taps, so m is never 0 and the division by pi * m below
        // is always defined.
        const double m = n - 255.5;
        const double w = 0.42 - 0.5 * std::cos(2 * pi * n / 511.0) + 0.08 * std::cos(4 * pi * n / 511.0);
        fir->coeffs[size_t(n)] = float(std::sin(2 * pi * fc * m) / (pi * m) * w);
    }
    s.add(fir);
    s.save("curveview_fir");
    EXPECT_EQ(fir->respFreqs.size(), 465u);
}

TEST(CurveViewScreenshots, OverlayOfFourOutputs)
{
    Shot s(676, 340);
    s.view.m_kinds = {3};
    s.view.m_minDb = -30;
    s.view.m_maxDb = 15;
    s.view.m_dbStep = 5;
    const std::vector<double>& grid = s.view.m_freqs;
    for (int out = 0; out < 4; ++out) {
        auto c = std::make_shared<compose_curve>();
        c->color = paletteColor(out);
        c->name = QString::number(out);
        s.add(c);
        c->withPeq = true;
        // Filled after add, which itself sizes both arrays to the grid. The pass band narrows with
        // out: 40 Hz to 18 kHz for the first, 160 Hz to 4.5 kHz for the last.
        c->hpfGains = butterworth2Response(40.0 * (out + 1), grid, true);
        c->lpfGains = linkwitzRiley24Response(18000.0 / (out + 1), grid, false);
        std::vector<double> eq;
        biquadResponse(eq, peakingCoeffs(1.5, 500.0 * (out + 1), 44100.0, out % 2 == 0 ? 6.0 : -8.0), 44100.0, grid);
        c->peqGains[1] = eq;
        // Levels are 0, -3 and -6 dB, then 20 dB, above the axis top of 15.
        c->levelDb = out == 3 ? 20.0 : -3.0 * out; // the last one runs along the top
    }
    s.save("curveview_overlay");
}

} // namespace
