// Filter-type tables and the magnitude formulas of every equaliser, filter and FIR response.
//
// Pure functions in double precision (the FIR path in single precision). Values come out as the
// formulas give them: a zero magnitude is -inf dB and a zero biquad denominator NaN; drawers clamp.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class fir_curve;
class peq_curve;
class hlpf_curve;

// H(z) = (b0 + b1 z^-1 + b2 z^-2) / (a0 + a1 z^-1 + a2 z^-2); a0 need not be 1.
struct biquadCoeffs {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a0 = 1.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// (cutoff Hz, frequencies Hz, high-pass) -> dB at each frequency, same length.
using hlpfResponseFn = std::vector<double> (*)(double cutoff, const std::vector<double>& freqs, bool highPass);
// (q, centre Hz, sample rate Hz, gain dB) -> biquad.
using peqDesignFn = biquadCoeffs (*)(double q, double freq, double sampleRate, double gain);

// Rate at which every biquad and the FIR spectrum are evaluated.
constexpr double g_evalSampleRate = 44100.0;

// Display names of the high/low-pass type codes 0..20.
struct hlpfTypeName {
    const char* text;
    int length;
};
constexpr int g_hlpfTypeCount = 21;
extern const hlpfTypeName hlpfTypeNames[g_hlpfTypeCount];

// High/low-pass responses.
std::vector<double> flatResponse(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworthResponse(double cutoff, const std::vector<double>& freqs, bool highPass, int order);
std::vector<double> butterworth1Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth2Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth3Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth4Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth5Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth6Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth7Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> butterworth8Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel2Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel3Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel4Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel5Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel6Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel7Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> bessel8Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> linkwitzRiley12Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> linkwitzRiley24Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> linkwitzRiley36Response(double cutoff, const std::vector<double>& freqs, bool highPass);
std::vector<double> linkwitzRiley48Response(double cutoff, const std::vector<double>& freqs, bool highPass);

// PEQ designers (audio-equaliser biquads; the shelves take q as the quality factor).
biquadCoeffs unityCoeffs(double q, double freq, double sampleRate, double gain);
biquadCoeffs peakingCoeffs(double q, double freq, double sampleRate, double gain);
biquadCoeffs highShelfCoeffs(double q, double freq, double sampleRate, double gain);
biquadCoeffs lowShelfCoeffs(double q, double freq, double sampleRate, double gain);
biquadCoeffs notchCoeffs(double q, double freq, double sampleRate, double gain);
biquadCoeffs bandPassCoeffs(double q, double freq, double sampleRate, double gain);

// dB of the biquad at each frequency into result (resized to freqs' length).
void biquadResponse(std::vector<double>& result, const biquadCoeffs& c, double sampleRate,
                    const std::vector<double>& freqs);

// Code <-> function tables, fixed at start-up. hlpfFuncToCode maps flatResponse to 0, never 9.
extern const std::map<uint8_t, hlpfResponseFn> hlpfCodeToFunc;
extern const std::map<hlpfResponseFn, uint8_t> hlpfFuncToCode;
extern const std::map<uint8_t, peqDesignFn> peqCodeToFunc;
extern const std::map<peqDesignFn, uint8_t> peqFuncToCode;

// Lookups that never grow a table: an unknown key gives nothing, which callers treat as flat / no change.
std::optional<hlpfResponseFn> hlpfFuncOfCode(int code);
std::optional<uint8_t> hlpfCodeOfFunc(hlpfResponseFn fn);
std::optional<peqDesignFn> peqFuncOfCode(int code);
std::optional<uint8_t> peqCodeOfFunc(peqDesignFn fn);

// The 6532-point grid: 20.0 upward in summed steps of 0.07 below 200, then 201.0 in steps of 5 below 20000.
std::vector<double> buildFrequencyGrid();

// The evaluations of the response view: each replaces the curve's gains (grid length). A curve
// without a designer or response function comes out flat.
void evaluatePeqCurve(peq_curve& curve, const std::vector<double>& grid);
void evaluateHlpfCurve(hlpf_curve& curve, const std::vector<double>& grid);

// Runs the curve's designer (when set) at 44100 Hz into fir_curve::designed.
void designFirCurve(fir_curve& curve);
// Rebuilds the curve's respFreqs/respGains from its coefficients (designed when it has a designer).
void firResponse(fir_curve& curve);
