// (1) One channel's twelve curves (10 PEQ bands of mixed types, a high-pass and a low-pass) over
// the 6532-point grid, as the view evaluates them, against a per-point std::complex evaluation.
// (2) The 512-tap FIR response against a direct DFT of the kept bins with a twiddle table.
// Each pair is checked to agree within 1e-4 dB before it is timed; the agreement goes to standard
// error, so standard output holds the benchmark report alone (valid JSON with --benchmark_format=json).
#include "orvikview/controls/FilterMath.h"
#include "orvikview/controls/base_curve.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Times the curve code used by the view against plain reference versions of the same formulas,
// once for a channel of filters and once for a FIR response. The project functions store their
// results inside the curve objects, while the references fill separate vectors, so the two can be
// compared point by point. Each benchmark first runs the check for its pair, which ends the
// process on a mismatch, and only then enters its timed loop. The channel and the frequency grid
// are built once and shared; the FIR curve is built anew for each caller.
constexpr double g_pi = 3.14159265358979323846;

struct Channel {
    std::vector<std::unique_ptr<peq_curve>> bands;
    hlpf_curve highPass;
    hlpf_curve lowPass;
};

Channel& channel()
{
    // Built on the first call and never deleted; later calls return the same object, whose gains
    // each project evaluation overwrites.
    static Channel* g_channel = [] {
        auto* c = new Channel;
        const peqDesignFn kinds[] = {peakingCoeffs, highShelfCoeffs, lowShelfCoeffs, notchCoeffs, bandPassCoeffs};
        for (int i = 0; i < 10; ++i) {
            auto band = std::make_unique<peq_curve>();
            // Each of the five designs is used twice. Frequencies run from 40 Hz to about 7934 Hz
            // (40 * 1.8^9), gains alternate +3, -4, +5 up to -12 dB, and q goes from 0.5 to 4.1.
            band->designer = kinds[i % 5];
            band->freq = 40.0 * std::pow(1.8, i);
            band->gain = (i % 2 == 0 ? 1 : -1) * (3.0 + i);
            band->q = 0.5 + 0.4 * i;
            c->bands.push_back(std::move(band));
        }
        c->highPass.highPass = true;
        c->highPass.freq = 60.0;
        c->highPass.response = butterworth4Response;
        c->lowPass.freq = 12000.0;
        c->lowPass.response = bessel4Response;
        return c;
    }();
    return *g_channel;
}

const std::vector<double>& grid()
{
    static const std::vector<double> g_grid = buildFrequencyGrid();
    return g_grid;
}

void projectEvaluation(Channel& c)
{
    for (auto& band : c.bands)
        evaluatePeqCurve(*band, grid());
    evaluateHlpfCurve(c.highPass, grid());
    evaluateHlpfCurve(c.lowPass, grid());
}

// The textbook forms, point by point.
void naiveBiquad(std::vector<double>& out, const biquadCoeffs& k, const std::vector<double>& freqs)
{
    out.resize(freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i) {
        // The rate must equal the 44100 that naiveEvaluation passes to the designer, or the
        // response shifts in frequency.
        const double w = 2.0 * g_pi * freqs[i] / 44100.0;
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
        const std::complex<double> h = (k.b0 + k.b1 * z1 + k.b2 * z2) / (k.a0 + k.a1 * z1 + k.a2 * z2);
        out[i] = 20.0 * std::log10(std::abs(h));
    }
}

void naiveButterworth(std::vector<double>& out, double fc, bool highPass, int n, const std::vector<double>& freqs)
{
    out.resize(freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i) {
        // A high-pass is the low-pass with the ratio inverted. At freqs[i] == fc the ratio is 1
        // either way, giving 10 * log10(1/2), about -3.01 dB, for any n.
        const double w = highPass ? fc / freqs[i] : freqs[i] / fc;
        out[i] = 20.0 * std::log10(std::sqrt(1.0 / (1.0 + std::pow(w, 2.0 * n))));
    }
}

void naiveBessel4(std::vector<double>& out, double fc, bool highPass, const std::vector<double>& freqs)
{
    const double theta[] = {105, 105, 45, 10, 1};
    out.resize(freqs.size());
    for (size_t i = 0; i < freqs.size(); ++i) {
        const double w = 2.113917675 * (highPass ? fc / freqs[i] : freqs[i] / fc);
        std::complex<double> p = 0.0;
        // Horner's scheme from the highest power down, with s = jw. At w = 0 only theta[0] = 105
        // remains, so the ratio below is 1 and the gain 0 dB.
        for (int k = 4; k >= 0; --k)
            p = p * std::complex<double>(0.0, w) + theta[k];
        out[i] = 20.0 * std::log10(theta[0] / std::abs(p));
    }
}

struct NaiveOut {
    // Sized for the ten bands of channel(); naiveEvaluation indexes this vector without growing
    // it, so more bands there need more entries here.
    std::vector<std::vector<double>> bands = std::vector<std::vector<double>>(10);
    std::vector<double> hp, lp;
};

void naiveEvaluation(const Channel& c, NaiveOut& out)
{
    for (size_t i = 0; i < c.bands.size(); ++i) {
        const peq_curve& b = *c.bands[i];
        naiveBiquad(out.bands[i], b.designer(b.q, b.freq, 44100.0, b.gain), grid());
    }
    // Filter type, order and direction are fixed here rather than read from the curve, so changing
    // a response in channel() needs the matching change in these two calls.
    naiveButterworth(out.hp, c.highPass.freq, true, 4, grid());
    naiveBessel4(out.lp, c.lowPass.freq, false, grid());
}

double maxDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    // The loop follows the length of a, so b must be at least as long.
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::abs(a[i]) < 300.0) // finite points only (a notch centre is -inf in both)
            worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

void checkChannelAgrees()
{
    static bool g_checked = false;
    if (g_checked)
        return;
    g_checked = true;
    Channel& c = channel();
    // Fills the gains in c that maxDiff reads below, so it has to come first.
    projectEvaluation(c);
    NaiveOut ref;
    naiveEvaluation(c, ref);
    double worst = std::max(maxDiff(c.highPass.gains, ref.hp), maxDiff(c.lowPass.gains, ref.lp));
    for (size_t i = 0; i < c.bands.size(); ++i)
        worst = std::max(worst, maxDiff(c.bands[i]->gains, ref.bands[i]));
    std::fprintf(stderr, "channel curves: largest difference %.3g dB\n", worst);
    if (!(worst <= 1e-4)) {
        std::fprintf(stderr, "project and direct evaluation disagree\n");
        std::exit(1);
    }
}

void BM_ChannelCurves_Project(benchmark::State& state)
{
    checkChannelAgrees();
    Channel& c = channel();
    for (auto _ : state) {
        projectEvaluation(c);
        benchmark::DoNotOptimize(c.lowPass.gains.data());
    }
}
BENCHMARK(BM_ChannelCurves_Project)->Unit(benchmark::kMicrosecond);

void BM_ChannelCurves_NaiveComplex(benchmark::State& state)
{
    checkChannelAgrees();
    NaiveOut out;
    for (auto _ : state) {
        naiveEvaluation(channel(), out);
        benchmark::DoNotOptimize(out.lp.data());
    }
}
BENCHMARK(BM_ChannelCurves_NaiveComplex)->Unit(benchmark::kMicrosecond);

std::unique_ptr<fir_curve> lowPassFir()
{
    // Windowed-sinc low-pass at 2 kHz, 512 taps.
    auto c = std::make_unique<fir_curve>();
    c->coeffs.resize(512);
    const double fc = 2000.0 / 44100.0;
    for (int n = 0; n < 512; ++n) {
        // The centre 255.5 lies between taps 255 and 256, so m is never 0 and the division below
        // needs no special case; the smallest |m| is 0.5.
        const double m = n - 255.5;
        const double sinc = std::sin(2 * g_pi * fc * m) / (g_pi * m);
        const double hann = 0.5 - 0.5 * std::cos(2 * g_pi * n / 511.0);
        c->coeffs[size_t(n)] = float(sinc * hann);
    }
    return c;
}

struct DirectDft {
    std::vector<std::complex<float>> twiddle; // e^{-2 pi j m / N}
    std::vector<size_t> bins;
    std::vector<float> freqs;
    size_t n = 1024;
    DirectDft()
    {
        twiddle.resize(n);
        for (size_t m = 0; m < n; ++m)
            twiddle[m] = std::polar(1.0f, float(-2.0 * g_pi * double(m) / double(n)));
        const float width = 44100.0f / float(n);
        for (size_t k = 0; k <= n / 2; ++k) {
            // Bin 0 is listed as 20 Hz though its sum is still the DC one. Bins are about 43.07 Hz
            // apart, so the last one kept is k = 464 at about 19983 Hz, which makes 465 bins.
            const float f = k == 0 ? 20.0f : float(k) * width;
            if (k != 0 && (f < 20.0f || f > 20000.0f))
                continue;
            bins.push_back(k);
            freqs.push_back(f);
        }
    }
    void run(const std::vector<float>& taps, std::vector<float>& gains) const
    {
        std::vector<float> x(taps);
        // Pads 512 taps with zeros to the 1024 points of the transform; more than n taps would be
        // cut off.
        x.resize(n, 0.0f);
        gains.resize(bins.size());
        for (size_t b = 0; b < bins.size(); ++b) {
            const size_t k = bins[b];
            std::complex<float> acc = 0.0f;
            // The twiddles repeat every n steps, so the product is reduced modulo n: k = 3, m =
            // 400 gives 1200 and reads entry 176.
            for (size_t m = 0; m < n; ++m)
                acc += x[m] * twiddle[(k * m) % n];
            // The small term keeps the logarithm finite: a sum of exactly zero gives -240 dB.
            gains[b] = 20.0f * std::log10(std::abs(acc) + 1e-12f);
        }
    }
};

void checkFirAgrees()
{
    static bool g_checked = false;
    if (g_checked)
        return;
    g_checked = true;
    auto c = lowPassFir();
    firResponse(*c);
    DirectDft dft;
    std::vector<float> gains;
    dft.run(c->coeffs, gains);
    // Both are single precision: agreement is held to 1e-4 dB over the pass band and the
    // transition (above -40 dB); deeper in the stop band rounding of the sums dominates.
    double worst = 0.0, worstDeep = 0.0;
    for (size_t i = 0; i < gains.size(); ++i) {
        // The direct DFT's level picks which maximum the difference joins. A bin at -60 dB counts
        // towards worstDeep, which is printed but cannot fail the check.
        const double d = std::abs(double(gains[i]) - double(c->respGains[i]));
        (gains[i] > -40.0f ? worst : worstDeep) = std::max(gains[i] > -40.0f ? worst : worstDeep, d);
    }
    std::fprintf(stderr, "fir 512 taps: %zu bins, largest difference %.3g dB above -40 dB, %.3g dB below\n",
                 gains.size(), worst, worstDeep);
    if (gains.size() != c->respGains.size() || !(worst <= 1e-4)) {
        std::fprintf(stderr, "fir transform and direct DFT disagree\n");
        std::exit(1);
    }
}

void BM_Fir512_Project(benchmark::State& state)
{
    checkFirAgrees();
    auto c = lowPassFir();
    for (auto _ : state) {
        firResponse(*c);
        benchmark::DoNotOptimize(c->respGains.data());
    }
}
BENCHMARK(BM_Fir512_Project)->Unit(benchmark::kMicrosecond);

void BM_Fir512_DirectDft(benchmark::State& state)
{
    checkFirAgrees();
    auto c = lowPassFir();
    // The twiddle table and bin list are built outside the timed loop, so only the summation, the
    // padded copy of the taps and the logarithms are measured.
    DirectDft dft;
    std::vector<float> gains;
    for (auto _ : state) {
        dft.run(c->coeffs, gains);
        benchmark::DoNotOptimize(gains.data());
    }
}
BENCHMARK(BM_Fir512_DirectDft)->Unit(benchmark::kMicrosecond);

} // namespace

// The checks run inside the benchmarks, so a filter that selects only the FIR pair leaves the
// channel curves unchecked.
BENCHMARK_MAIN();
