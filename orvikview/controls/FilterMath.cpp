// Filter-type tables and response formulas.
#include "orvikview/controls/FilterMath.h"

#include "orvikview/controls/base_curve.h"

#include <unsupported/Eigen/FFT>

#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <type_traits>

namespace {

// Computes the gain curves in dB that filters show over a list of frequencies, and translates
// between filter codes and the functions behind them. High-pass and low-pass shapes come from
// closed formulas in f/fc, PEQ bands from biquad coefficients evaluated on the unit circle, and
// FIR filters from an FFT of their taps. The first two build power ratios and pass them to
// powerToDb for the logarithm. A curve object carries its function pointer, its parameters and its
// result; a FIR curve with a designer must go through designFirCurve before firResponse reads its
// taps.
constexpr double g_pi = 3.14159265358979323846;

// sizeof counts the terminating null, hence the minus one: "Off" gets length 3. This works for
// string literals only; a pointer would give the size of the pointer.
#define HLPF_NAME(s)                                                                                                   \
    {                                                                                                                  \
        s, static_cast<int>(sizeof(s) - 1)                                                                             \
    }

// w = f/fc for a low-pass, fc/f for a high-pass: the high-pass mirrors the low-pass on a log axis.
inline double normalised(double f, double cutoff, bool highPass)
{
    // A high-pass at f = 0 divides by zero and gives infinity; the ratio then becomes 0 and its
    // level minus infinity, which powerToDb leaves to the library.
    return highPass ? cutoff / f : f / cutoff;
}

template <int N>
inline double powInt(double x)
{
    // The loop bound is a compile-time constant, so the compiler can unroll it. Callers pass w *
    // w, so order N yields w^(2N).
    double r = 1.0;
    for (int i = 0; i < N; ++i)
        r *= x;
    return r;
}

// Runs fn.template operator()<N>() for a runtime order 1..8 (fixed-order loops vectorise).
template <typename Fn>
auto withOrder(int order, Fn&& fn)
{
    // The order travels as the type of the argument, so fn is compiled once per order and must
    // return the same type for each. Any value outside 1..7 runs as order 8, so callers have to
    // check the range first.
    switch (order) {
        case 1: return fn(std::integral_constant<int, 1>());
        case 2: return fn(std::integral_constant<int, 2>());
        case 3: return fn(std::integral_constant<int, 3>());
        case 4: return fn(std::integral_constant<int, 4>());
        case 5: return fn(std::integral_constant<int, 5>());
        case 6: return fn(std::integral_constant<int, 6>());
        case 7: return fn(std::integral_constant<int, 7>());
        default: return fn(std::integral_constant<int, 8>());
    }
}

// The view evaluates a curve over 6532 points at every drag step, so the inner loops avoid libm
// calls and branches (the compiler vectorises them); points outside the kernels' ranges take the
// library functions in a second pass. Both kernels are accurate to about 1e-13.

// 10 log10(x) for positive normal x: x = m 2^e with m in [sqrt(1/2), sqrt(2)), ln m by the atanh series.
inline double tenLog10Kernel(double x)
{
    // memcpy reads the bit pattern without breaking the aliasing rules, and compilers turn it into
    // a plain register move.
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Unsigned steps only, so no branch and no arithmetic shift: kb = e + 1023 of the split
    // that leaves m in [sqrt(1/2), sqrt(2)).
    constexpr uint64_t one = 0x3ff0000000000000ULL;
    // For x = 1.5, which lies above sqrt(2), kb becomes 1024, so e is 1 and m is 0.75. For x = 2,
    // kb is also 1024 and m is exactly 1.
    const uint64_t kb = (bits - 0x3fe6a09e667f3bcdULL + one) >> 52;
    const uint64_t mBits = bits - (kb << 52) + one;
    double m;
    std::memcpy(&m, &mBits, sizeof m);
    // kb as a double without an integer conversion: (2^52 + kb) - (2^52 + 1023)
    const uint64_t eBits = 0x4330000000000000ULL | kb;
    double e;
    std::memcpy(&e, &eBits, sizeof e);
    // The constant is 2^52 + 1023, so this removes both the offset that formed the double and the
    // exponent bias.
    e -= 4503599627371519.0;
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    // 2 atanh(s), |s| < 0.1716: the s^15 term is below 1e-13
    const double p =
        1.0 +
        s2 * (1.0 / 3 + s2 * (1.0 / 5 + s2 * (1.0 / 7 + s2 * (1.0 / 9 + s2 * (1.0 / 11 + s2 * (1.0 / 13 + s2 / 15))))));
    // Rebuilds ln x as ln m + e ln 2. For x = 2, s is 0 and e is 1, giving 0.6931, which the last
    // factor turns into 3.0103 dB.
    const double ln = 2.0 * s * p + e * 0.69314718055994530942;
    return ln * 4.3429448190325182765; // 10 / ln 10
}

// Each power ratio as 10 log10 of it; points the kernel does not cover (0, inf, NaN, subnormal)
// go through the library. Returns whether there were any.
bool powerToDb(std::vector<double>& out, const std::vector<double>& ratio)
{
    out.resize(ratio.size());
    const double* r = ratio.data();
    double* d = out.data();
    const size_t n = ratio.size();
    // Two loops: a check inside the first keeps it from being vectorised.
    for (size_t i = 0; i < n; ++i)
        d[i] = tenLog10Kernel(r[i]);
    bool outside = false;
    for (size_t i = 0; i < n; ++i) {
        // Written as a negated range test so that NaN, for which both comparisons are false, also
        // takes the library path. A ratio of 0 ends as minus infinity.
        if (!(r[i] >= std::numeric_limits<double>::min() && r[i] <= std::numeric_limits<double>::max())) {
            d[i] = 10.0 * std::log10(r[i]);
            outside = true;
        }
    }
    return outside;
}

// cos and sin of w for w in [0, pi], by Taylor series of sin and cos of (w - pi/2) on [-pi/2, pi/2].
inline void cosSinKernel(double w, double& c, double& s)
{
    // Shifting by a quarter turn halves the largest argument the series must handle. With w = u +
    // pi/2, cos w is -sin u and sin w is cos u, which is why the two results are swapped and one
    // negated at the end. For w = pi, u is pi/2, giving c = -1 and s = 0.
    const double u = w - 1.57079632679489661923;
    const double u2 = u * u;
    // Runs to u^19, and the cosine below to u^20. At the edge u = pi/2 the first sine term left
    // out is about 3e-16, so shortening either series costs accuracy at both ends of the range
    // first.
    const double sinU =
        u * (1.0 +
             u2 * (-1.0 / 6 +
                   u2 * (1.0 / 120 +
                         u2 * (-1.0 / 5040 +
                               u2 * (1.0 / 362880 + u2 * (-1.0 / 39916800 +
                                                          u2 * (1.0 / 6227020800.0 +
                                                                u2 * (-1.0 / 1307674368000.0 +
                                                                      u2 * (1.0 / 355687428096000.0 +
                                                                            u2 * (-1.0 / 121645100408832000.0))))))))));
    const double cosU =
        1.0 +
        u2 * (-0.5 + u2 * (1.0 / 24 +
                           u2 * (-1.0 / 720 +
                                 u2 * (1.0 / 40320 + u2 * (-1.0 / 3628800 +
                                                           u2 * (1.0 / 479001600.0 +
                                                                 u2 * (-1.0 / 87178291200.0 +
                                                                       u2 * (1.0 / 20922789888000.0 +
                                                                             u2 * (-1.0 / 6402373705728000.0 +
                                                                                   u2 / 2432902008176640000.0)))))))));
    c = -sinU;
    s = cosU;
}

// |theta_n(jw)|^2 of the reverse Bessel polynomial, as a polynomial in w^2 (lowest power first),
// and the factor that puts the unnormalised -3 dB point at w = 1.
struct BesselOrder {
    double k;
    // Only the first order + 1 entries are used; the rest are zero.
    std::array<double, 9> coeffs; // up to w^16
    int order;
};

// Order 2 shows how a row works: k squared is 1.854, so at the cutoff the polynomial is 9 + 3 *
// 1.854 + 3.438 = 18, twice its value at w = 0, which is half power.
const std::array<BesselOrder, 7> g_bessel = {{
    {1.361654129, {9, 3, 1}, 2},
    {1.755672389, {225, 45, 6, 1}, 3},
    {2.113917675, {11025, 1575, 135, 10, 1}, 4},
    {2.427410702, {893025, 99225, 6300, 315, 15, 1}, 5},
    {2.703395061, {108056025, 9823275, 496125, 18900, 630, 21, 1}, 6},
    // orders 7 and 8: k solved from |theta(jk)|^2 = 2 theta(0)^2, so they too read -3.0103 dB at fc
    {2.951722147038723, {18261468225.0, 1404728325, 58939650, 1819125, 47250, 1134, 28, 1}, 7},
    {3.179617237510651, {4108830350625.0, 273922023375.0, 9833098275.0, 255405150, 5457375, 103950, 1890, 36, 1}, 8},
}};

std::vector<double> besselResponse(double cutoff, const std::vector<double>& freqs, bool highPass, int order)
{
    // Row 0 holds order 2, so order must lie in 2..8; order 5 reads row 3.
    const BesselOrder& b = g_bessel[static_cast<size_t>(order - 2)];
    // 20 log10(theta(0) / sqrt(|theta(jw)|^2)) = 10 log10(theta(0)^2) - 10 log10(|theta(jw)|^2)
    std::vector<double> ratio(freqs.size());
    withOrder(order, [&](auto n) {
        constexpr int N = decltype(n)::value;
        for (size_t i = 0; i < freqs.size(); ++i) {
            const double w = b.k * normalised(freqs[i], cutoff, highPass);
            const double w2 = w * w;
            // Horner's scheme from the highest power down: order 2 evaluates (1 * w2 + 3) * w2 +
            // 9. At w = 0 only the constant is left, so the ratio is 1 and the passband reads 0
            // dB.
            double p = b.coeffs[N];
            for (int m = N - 1; m >= 0; --m)
                p = p * w2 + b.coeffs[static_cast<size_t>(m)];
            ratio[i] = b.coeffs[0] / p;
        }
    });
    std::vector<double> out;
    powerToDb(out, ratio);
    return out;
}

// |H| = 1 / (1 + w^(2m)): the square of a Butterworth of order m.
std::vector<double> linkwitzRileyResponse(double cutoff, const std::vector<double>& freqs, bool highPass, int m)
{
    // m is half the filter order: 1 for 12 dB per octave up to 4 for 48. At the cutoff w is 1, the
    // ratio is 0.5 and the doubled level is -6.02 dB, against -3.01 dB for a Butterworth.
    std::vector<double> ratio(freqs.size());
    withOrder(m, [&](auto order) {
        for (size_t i = 0; i < freqs.size(); ++i) {
            const double w = normalised(freqs[i], cutoff, highPass);
            ratio[i] = 1.0 / (1.0 + powInt<decltype(order)::value>(w * w));
        }
    });
    // 20 log10 |H| as twice 10 log10 |H|: squaring first would overflow where |H| still has a value
    std::vector<double> out;
    powerToDb(out, ratio);
    for (double& v : out)
        v *= 2.0;
    return out;
}

// The values both shelf designs share. The shelf functions unpack them by position, so the order
// of the fields matters.
struct ShelfTerms {
    double A, cosw, S;
};

ShelfTerms shelfTerms(double q, double freq, double sampleRate, double gain)
{
    const double w0 = 2.0 * g_pi * freq / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    // Dividing by 40 rather than 20 makes A the square root of the amplitude gain; the designs
    // reach the full gain as A * A. For 12 dB, A is 1.995 and A * A is 3.98.
    const double A = std::pow(10.0, gain / 40.0);
    return {A, std::cos(w0), 2.0 * std::sqrt(A) * alpha};
}

} // namespace

// The row number is the filter code used as key in hlpfCodeToFunc, so a row must not be moved or
// inserted without changing that map.
const hlpfTypeName hlpfTypeNames[g_hlpfTypeCount] = {
    HLPF_NAME("Off"),
    HLPF_NAME("Butterworth 6dB/oct"),
    HLPF_NAME("Butterworth 12dB/oct"),
    HLPF_NAME("Butterworth 18dB/oct"),
    HLPF_NAME("Butterworth 24dB/oct"),
    HLPF_NAME("Butterworth 30dB/oct"),
    HLPF_NAME("Butterworth 36dB/oct"),
    HLPF_NAME("Butterworth 42dB/oct"),
    HLPF_NAME("Butterworth 48dB/oct"),
    HLPF_NAME("Bessel 6dB/oct"),
    HLPF_NAME("Bessel 12dB/oct"),
    HLPF_NAME("Bessel 18dB/oct"),
    HLPF_NAME("Bessel 24dB/oct"),
    HLPF_NAME("Bessel 30dB/oct"),
    HLPF_NAME("Bessel 36dB/oct"),
    HLPF_NAME("Bessel 42dB/oct"),
    HLPF_NAME("Bessel 48dB/oct"),
    HLPF_NAME("Linkwitz-Riley 12dB/oct"),
    HLPF_NAME("Linkwitz-Riley 24dB/oct"),
    HLPF_NAME("Linkwitz-Riley 36dB/oct"),
    HLPF_NAME("Linkwitz-Riley 48dB/oct"),
};

std::vector<double> flatResponse(double, const std::vector<double>& freqs, bool)
{
    return std::vector<double>(freqs.size(), 0.0);
}

std::vector<double> butterworthResponse(double cutoff, const std::vector<double>& freqs, bool highPass, int order)
{
    // 20 log10(sqrt(1 / (1 + w^2n))) = 10 log10(1 / (1 + w^2n))
    std::vector<double> ratio(freqs.size());
    // withOrder would run any other order as 8, so orders outside its range use pow instead.
    // Inside it, order 2 at w = 2 gives 1 / 17, or -12.3 dB.
    if (order < 1 || order > 8) {
        for (size_t i = 0; i < freqs.size(); ++i)
            ratio[i] = 1.0 / (1.0 + std::pow(normalised(freqs[i], cutoff, highPass), 2.0 * order));
    } else {
        withOrder(order, [&](auto n) {
            for (size_t i = 0; i < freqs.size(); ++i) {
                const double w = normalised(freqs[i], cutoff, highPass);
                ratio[i] = 1.0 / (1.0 + powInt<decltype(n)::value>(w * w));
            }
        });
    }
    std::vector<double> out;
    powerToDb(out, ratio);
    return out;
}

// Turns a function with an order argument into a plain three-argument one that fits
// hlpfResponseFn. Each order gets a function of its own, and its address later serves as a key in
// hlpfFuncToCode.
#define FIXED_ORDER(name, fn, n)                                                                                       \
    std::vector<double> name(double cutoff, const std::vector<double>& freqs, bool highPass)                           \
    {                                                                                                                  \
        return fn(cutoff, freqs, highPass, n);                                                                         \
    }
FIXED_ORDER(butterworth1Response, butterworthResponse, 1)
FIXED_ORDER(butterworth2Response, butterworthResponse, 2)
FIXED_ORDER(butterworth3Response, butterworthResponse, 3)
FIXED_ORDER(butterworth4Response, butterworthResponse, 4)
FIXED_ORDER(butterworth5Response, butterworthResponse, 5)
FIXED_ORDER(butterworth6Response, butterworthResponse, 6)
FIXED_ORDER(butterworth7Response, butterworthResponse, 7)
FIXED_ORDER(butterworth8Response, butterworthResponse, 8)
FIXED_ORDER(bessel2Response, besselResponse, 2)
FIXED_ORDER(bessel3Response, besselResponse, 3)
FIXED_ORDER(bessel4Response, besselResponse, 4)
FIXED_ORDER(bessel5Response, besselResponse, 5)
FIXED_ORDER(bessel6Response, besselResponse, 6)
FIXED_ORDER(bessel7Response, besselResponse, 7)
FIXED_ORDER(bessel8Response, besselResponse, 8)
FIXED_ORDER(linkwitzRiley12Response, linkwitzRileyResponse, 1)
FIXED_ORDER(linkwitzRiley24Response, linkwitzRileyResponse, 2)
FIXED_ORDER(linkwitzRiley36Response, linkwitzRileyResponse, 3)
FIXED_ORDER(linkwitzRiley48Response, linkwitzRileyResponse, 4)
#undef FIXED_ORDER

biquadCoeffs unityCoeffs(double, double, double, double)
{
    // Numerator and denominator are both 1, so the curve is 0 dB everywhere. The values are b0,
    // b1, b2, then a0, a1, a2, as in the other designs.
    return {1.0, 0.0, 0.0, 1.0, 0.0, 0.0};
}

biquadCoeffs peakingCoeffs(double q, double freq, double sampleRate, double gain)
{
    const double w0 = 2.0 * g_pi * freq / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double A = std::pow(10.0, gain / 40.0);
    const double c = std::cos(w0);
    // Dividing by d scales a0 to 1. At the centre frequency the response is (alpha * A) / (alpha /
    // A) = A * A, the requested gain; with a gain of 0 dB, A is 1 and numerator and denominator
    // cancel to a flat line.
    const double d = 1.0 + alpha / A;
    return {(1.0 + alpha * A) / d, -2.0 * c / d, (1.0 - alpha * A) / d, 1.0, -2.0 * c / d, (1.0 - alpha / A) / d};
}

biquadCoeffs highShelfCoeffs(double q, double freq, double sampleRate, double gain)
{
    const auto [A, c, S] = shelfTerms(q, freq, sampleRate, gain);
    // The response is 1 at 0 Hz and A * A at half the sample rate, so low frequencies stay at 0 dB
    // and high ones reach the gain.
    const double d = (A + 1) - (A - 1) * c + S;
    return {A * ((A + 1) + (A - 1) * c + S) / d, -2.0 * A * ((A - 1) + (A + 1) * c) / d,
            A * ((A + 1) + (A - 1) * c - S) / d, 1.0,
            2.0 * ((A - 1) - (A + 1) * c) / d,   ((A + 1) - (A - 1) * c - S) / d};
}

biquadCoeffs lowShelfCoeffs(double q, double freq, double sampleRate, double gain)
{
    const auto [A, c, S] = shelfTerms(q, freq, sampleRate, gain);
    // The mirror of the high shelf: the signs of the cosine terms are swapped, so A * A is reached
    // at 0 Hz and 1 at half the sample rate.
    const double d = (A + 1) + (A - 1) * c + S;
    return {A * ((A + 1) - (A - 1) * c + S) / d, 2.0 * A * ((A - 1) - (A + 1) * c) / d,
            A * ((A + 1) - (A - 1) * c - S) / d, 1.0,
            -2.0 * ((A - 1) + (A + 1) * c) / d,  ((A + 1) + (A - 1) * c - S) / d};
}

biquadCoeffs notchCoeffs(double q, double freq, double sampleRate, double)
{
    const double w0 = 2.0 * g_pi * freq / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    // Not scaled to a0 = 1, unlike the other designs. biquadResponse includes a0 in the
    // denominator, so the curve is right, but code that assumes a0 is 1 must divide first. The
    // gain argument is ignored because the numerator is zero at the centre.
    return {1.0, -2.0 * c, 1.0, 1.0 + alpha, -2.0 * c, 1.0 - alpha};
}

biquadCoeffs bandPassCoeffs(double q, double freq, double sampleRate, double)
{
    const double w0 = 2.0 * g_pi * freq / sampleRate;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double c = std::cos(w0);
    const double d = 1.0 + alpha;
    // b0 and b2 are opposite and b1 is 0, so the response vanishes at 0 Hz and at half the sample
    // rate and peaks at 1 (0 dB) in the centre. The gain argument has no effect.
    return {alpha / d, 0.0, -alpha / d, 1.0, -2.0 * c / d, (1.0 - alpha) / d};
}

namespace {

// Kept as two numbers so that biquadResponse can tell a zero of the filter from a denominator that
// has no usable value.
struct BiquadPoint {
    double num; // |N|^2
    double den; // |D|^2
};

inline BiquadPoint biquadPoint(const biquadCoeffs& k, double c, double s)
{
    // e^{-2jw} from the double-angle identities; |N/D|^2 = |N|^2 / |D|^2
    const double c2 = c * c - s * s;
    const double s2 = 2.0 * s * c;
    const double nr = k.b0 + k.b1 * c + k.b2 * c2;
    // The true imaginary parts are negative, since the exponents are -jw and -2jw; squaring
    // removes the sign, so it is left out here and for the denominator.
    const double ni = k.b1 * s + k.b2 * s2;
    const double dr = k.a0 + k.a1 * c + k.a2 * c2;
    const double di = k.a1 * s + k.a2 * s2;
    return {nr * nr + ni * ni, dr * dr + di * di};
}

} // namespace

void biquadResponse(std::vector<double>& result, const biquadCoeffs& k, double sampleRate,
                    const std::vector<double>& freqs)
{
    const size_t n = freqs.size();
    const double scale = 2.0 * g_pi / sampleRate;
    const double* f = freqs.data();
    std::vector<double> ratio(n);
    double* r = ratio.data();
    // Runs the fast kernel over every point without a branch; points outside its range get a
    // meaningless value here that the next loop replaces.
    for (size_t i = 0; i < n; ++i) {
        double c, s;
        cosSinKernel(f[i] * scale, c, s);
        const BiquadPoint p = biquadPoint(k, c, s);
        r[i] = p.num / p.den;
    }
    bool outside = false;
    for (size_t i = 0; i < n; ++i) {
        const double w = f[i] * scale;
        // The negated form also catches a NaN frequency.
        if (!(w >= 0.0 && w <= g_pi)) {
            // above Nyquist, negative or not finite: beyond the kernel's half turn
            const BiquadPoint p = biquadPoint(k, std::cos(w), std::sin(w));
            r[i] = p.num / p.den;
            outside = true;
        }
    }
    // powerToDb stands first because it fills result and must run in either case; with the
    // operands swapped, a point outside the range would skip the conversion. When neither pass met
    // an unusual point, no infinity can be present and the repair loop is not needed.
    if (!powerToDb(result, ratio) && !outside)
        return;
    // A zero or non-finite denominator has no quotient: NaN, never a signed infinity.
    for (size_t i = 0; i < n; ++i) {
        // Only infinities go further. A minus infinity over a sound denominator is a real zero,
        // such as the centre of a notch, and stays.
        if (std::isfinite(result[i]) || std::isnan(result[i]))
            continue;
        const double w = f[i] * scale;
        double c = std::cos(w), s = std::sin(w);
        // Uses the same kernel that produced the ratio, so the denominator tested is the one that
        // was divided by; the library's slightly different sine could miss an exact zero.
        if (w >= 0.0 && w <= g_pi)
            cosSinKernel(w, c, s);
        const double den = biquadPoint(k, c, s).den;
        if (!(den > 0.0) || !std::isfinite(den))
            result[i] = std::numeric_limits<double>::quiet_NaN();
    }
}

// Keys 0..20 follow the rows of hlpfTypeNames. Codes 0 and 9 share flatResponse, so the map cannot
// be inverted one to one.
const std::map<uint8_t, hlpfResponseFn> hlpfCodeToFunc = {
    {0, flatResponse},
    {1, butterworth1Response},
    {2, butterworth2Response},
    {3, butterworth3Response},
    {4, butterworth4Response},
    {5, butterworth5Response},
    {6, butterworth6Response},
    {7, butterworth7Response},
    {8, butterworth8Response},
    {9, flatResponse},
    {10, bessel2Response},
    {11, bessel3Response},
    {12, bessel4Response},
    {13, bessel5Response},
    {14, bessel6Response},
    {15, bessel7Response},
    {16, bessel8Response},
    {17, linkwitzRiley12Response},
    {18, linkwitzRiley24Response},
    {19, linkwitzRiley36Response},
    {20, linkwitzRiley48Response},
};

namespace {

std::map<hlpfResponseFn, uint8_t> buildHlpfFuncToCode()
{
    // Filled in this order and first entry wins, so flatResponse comes back as 0, never 9.
    const int order[] = {0, 17, 18, 19, 20, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::map<hlpfResponseFn, uint8_t> m;
    // at() throws if the list names a code the map lacks, and emplace drops a function already
    // stored. The 21 codes therefore give 20 entries; a new code must be added to the list too, or
    // its function will not be found.
    for (int code : order)
        m.emplace(hlpfCodeToFunc.at(static_cast<uint8_t>(code)), static_cast<uint8_t>(code));
    return m;
}

} // namespace

// Built from hlpfCodeToFunc during static initialisation, so it must stay below that map in this
// file.
const std::map<hlpfResponseFn, uint8_t> hlpfFuncToCode = buildHlpfFuncToCode();

const std::map<uint8_t, peqDesignFn> peqCodeToFunc = {
    {0, unityCoeffs},    {1, peakingCoeffs}, {2, highShelfCoeffs},
    {3, lowShelfCoeffs}, {4, notchCoeffs},   {5, bandPassCoeffs},
};

// The exact inverse of the map above, written out by hand: a new band type needs an entry in both.
const std::map<peqDesignFn, uint8_t> peqFuncToCode = {
    {unityCoeffs, 0},    {peakingCoeffs, 1}, {highShelfCoeffs, 2},
    {lowShelfCoeffs, 3}, {notchCoeffs, 4},   {bandPassCoeffs, 5},
};

namespace {

// Serves the maps in both directions and turns a missing key into an empty optional, where
// operator[] could not be used on a const map.
template <typename Map, typename Key>
std::optional<typename Map::mapped_type> lookup(const Map& map, const Key& key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

} // namespace

std::optional<hlpfResponseFn> hlpfFuncOfCode(int code)
{
    // Checked before the cast, which would wrap 256 to 0 and return flatResponse for an invalid
    // code. Codes in range but not in the map, such as 21, come back empty from lookup.
    if (code < 0 || code > 255)
        return std::nullopt;
    return lookup(hlpfCodeToFunc, static_cast<uint8_t>(code));
}

std::optional<uint8_t> hlpfCodeOfFunc(hlpfResponseFn fn)
{
    // A round trip is not exact for code 9: its function is found again as code 0.
    return lookup(hlpfFuncToCode, fn);
}

std::optional<peqDesignFn> peqFuncOfCode(int code)
{
    // The same guard as for the high-pass and low-pass codes: without it 256 would pass as code 0
    // and give unityCoeffs.
    if (code < 0 || code > 255)
        return std::nullopt;
    return lookup(peqCodeToFunc, static_cast<uint8_t>(code));
}

std::optional<uint8_t> peqCodeOfFunc(peqDesignFn fn)
{
    return lookup(peqFuncToCode, fn);
}

std::vector<double> buildFrequencyGrid()
{
    // Summed, not multiplied: the point counts (2572 + 3960) follow from the accumulated rounding.
    std::vector<double> grid;
    grid.reserve(6532);
    // The fine step keeps the low octaves smooth; the last point of this part is near 199.97 Hz.
    // The second part runs from 201 to 19996 Hz in steps of 5.
    for (double f = 20.0; f < 200.0; f += 0.07)
        grid.push_back(f);
    for (double f = 201.0; f < 20000.0; f += 5.0)
        grid.push_back(f);
    return grid;
}

void evaluatePeqCurve(peq_curve& curve, const std::vector<double>& grid)
{
    // Without a designer the band counts as flat; the gains still get one entry per grid point, so
    // they can be paired with the grid.
    if (curve.designer == nullptr) {
        curve.gains.assign(grid.size(), 0.0);
        return;
    }
    // Design and evaluation must use the same sample rate, because the designer turns the
    // frequency into an angle with it; two different rates would shift the band along the axis.
    biquadResponse(curve.gains, curve.designer(curve.q, curve.freq, g_evalSampleRate, curve.gain), g_evalSampleRate,
                   grid);
}

void evaluateHlpfCurve(hlpf_curve& curve, const std::vector<double>& grid)
{
    if (curve.response == nullptr) {
        curve.gains.assign(grid.size(), 0.0);
        return;
    }
    // No sample rate is involved: these formulas depend on the frequency ratio alone.
    curve.gains = curve.response(curve.freq, grid, curve.highPass);
}

void designFirCurve(fir_curve& curve)
{
    // A curve without a designer keeps its designed taps as they are; firResponse then reads
    // coeffs instead.
    if (curve.designer == nullptr)
        return;
    std::vector<double> result;
    curve.designer(result, curve.taps, curve.freq, curve.freq2, g_evalSampleRate, curve.firType);
    // The designer works in double, and the result is narrowed to the float taps the FFT takes.
    curve.designed.assign(result.begin(), result.end());
}

void firResponse(fir_curve& curve)
{
    constexpr size_t minLength = 1024;
    const std::vector<float>& source = curve.designer != nullptr ? curve.designed : curve.coeffs;
    // A copy, so the padding below does not lengthen the curve's own taps.
    std::vector<float> work(source);
    // Zero padding adds no information but narrows the bins: 1024 points give a spacing of 43.07
    // Hz. Longer filters keep their own length.
    if (work.size() < minLength)
        work.resize(minLength, 0.0f);
    const size_t n = work.size();

    // One object per thread, so concurrent calls do not share plans.
    thread_local Eigen::FFT<float> g_fft;           // keeps its plans between calls
    g_fft.SetFlag(Eigen::FFT<float>::HalfSpectrum); // bins 0..N/2 are all that are read
    std::vector<std::complex<float>> spectrum;
    g_fft.fwd(spectrum, work);

    const float binWidth = 44100.0f / static_cast<float>(n);
    std::vector<float> freqs;
    std::vector<float> gains;
    freqs.reserve(n / 2 + 1);
    gains.reserve(n / 2 + 1);
    for (size_t k = 0; k <= n / 2 && k < spectrum.size(); ++k) {
        float f = static_cast<float>(k) * binWidth;
        // Bin 0 is kept but drawn at 20 Hz, the lower end of the range. With 1024 points, bins 1
        // to 464 follow (up to 19983 Hz) and bin 465 at 20026 Hz is dropped; with 4096 points, bin
        // 1 at 10.8 Hz is dropped as well.
        if (k == 0)
            f = 20.0f;
        else if (f < 20.0f || f > 20000.0f)
            continue; // the magnitude goes with its bin
        const std::complex<float> v = spectrum[k];
        freqs.push_back(f);
        // The small addend keeps a zero magnitude from becoming minus infinity; the floor is -240
        // dB.
        gains.push_back(20.0f * std::log10(std::hypot(v.real(), v.imag()) + 1e-12f));
    }
    // Both vectors grew in step, one pair per kept bin, and are replaced together so that their
    // indices keep matching.
    curve.respFreqs = std::move(freqs);
    curve.respGains = std::move(gains);
}
