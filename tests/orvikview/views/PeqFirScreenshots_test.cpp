// Renders the PEQ and FIR views, themed as in the program, to PNG files for a person to look at.
// Files go to $VELMORA_SCREENSHOT_DIR (default <build>/screenshots). The checks here only make
// sure each picture was drawn and is not blank.
#include "orvikview/views/viewFir.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "tests/orvikview/ProgramLook.h"
#include "tests/orvikview/ScreenshotFile.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace {

class peqFirScreenshots : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        useProgramFont();
        useProgramTheme();
    }

    static void save(QWidget& w, const QString& name) { saveOnPageFrame(w, name, 4); }

    // A page's set-up of the PEQ view (the TQ508RW and TQ61W pages pass these ranges and types).
    static void configure(viewPeqHlpf& v, int bands, int channels)
    {
        v.resize(1100, 560);
        v.setBandCount(bands);
        v.setGainRange(-24, 18, 6);
        v.setPeqTypes({0, 1, 2, 3, 4, 5});
        v.setHlpfTypes({0, 1, 2, 4, 6, 8, 10, 12, 14, 17, 18});
        v.buildCurves(channels);
    }

    static vwData::peq band(uint8_t type, float freq, float gain, float q)
    {
        vwData::peq eq;
        eq.type = type;
        eq.freq = freq;
        eq.gain = gain;
        eq.q = q;
        return eq;
    }
};

TEST_F(peqFirScreenshots, Peq)
{
    {
        viewPeqHlpf v;
        configure(v, 4, 8);
        v.setTitle(QStringLiteral("IN1 PEQ"));
        v.setPeq(0, 1, band(1, 200, 6, 1.4f));
        v.setHpf(0, vwData::hlpf_pair{18, 40.0f});
        v.setLpf(0, vwData::hlpf_pair{4, 16000.0f});
        v.setIndex(0);
        save(v, "views_peq_tq508");
        v.setBypass(true);
        save(v, "views_peq_bypass");
    }
    {
        viewPeqHlpf v;
        configure(v, 16, 4);
        v.setLpfVisible(false);
        v.setTitle(QStringLiteral("A PEQ"));
        v.setPeq(0, 3, band(2, 120, -4, 0.7f));
        v.setPeq(0, 8, band(1, 1500, 5, 2.5f));
        v.setPeq(0, 12, band(4, 6000, 0, 6));
        v.setHpf(0, vwData::hlpf_pair{2, 60.0f});
        v.setIndex(0);
        save(v, "views_peq_tq61w_in");
    }
    {
        viewPeqHlpf v;
        configure(v, 6, 2);
        v.setTitle(QStringLiteral("OUT1 PEQ"));
        v.setPeq(0, 0, band(3, 80, 4, 0.7f));
        v.setPeq(0, 2, band(0, 1000, 6, 1));
        v.setPeq(0, 3, band(1, 2500, -6, 1.5f));
        v.setIndex(0);
        save(v, "views_peq_band_off");
    }
}

TEST_F(peqFirScreenshots, Fir)
{
    {
        viewFir v;
        v.resize(897, 458);
        v.setImportOnly(true);
        v.setGainRange(-24, 18, 6);
        v.setTitle(QStringLiteral("A FIR"));
        v.setData(2, vwData::firData());
        // 64 taps of a Hamming-windowed sinc, cutoff 2 kHz at 44.1 kHz.
        std::vector<float> taps(64);
        const double fc = 2000.0 / 44100.0;
        for (int n = 0; n < 64; ++n) {
            const double m = n - 31.5;
            const double sinc = 2 * fc * std::sin(2 * M_PI * fc * m) / (2 * M_PI * fc * m);
            taps[static_cast<size_t>(n)] = static_cast<float>(sinc * (0.54 - 0.46 * std::cos(2 * M_PI * n / 63)));
        }
        v.m_items[0].coeffs = taps;
        v.setIndex(0);
        save(v, "views_fir_import");
    }
    {
        viewFir v;
        v.resize(897, 458);
        v.setTitle(QStringLiteral("OUT1 FIR"));
        v.setData(2, vwData::firData());
        v.setIndex(0);
        save(v, "views_fir_flat");
    }
}

} // namespace
