// Parameter records of the processing blocks, as the block views hold and emit them.
#pragma once

#include <QMetaType>

#include <cstdint>
#include <memory>
#include <vector>

class base_curve;

namespace vwData {

// Compressor, limiter and expander.
struct drc {
    float attack = 100.0f;    // ms
    float release = 100.0f;   // ms
    float threshold = -48.0f; // dB
    float ratio = 1.0f;       // n:1
};

// One parametric-equaliser band; type is the PEQ type code 0..5.
struct peq {
    uint8_t type = 0;
    float freq = 20.0f; // Hz
    float gain = 0.0f;  // dB
    float q = 0.7f;
};

// One high-pass or low-pass; type is the high/low-pass type code 0..20.
struct hlpf_pair {
    uint8_t type = 0;
    float freq = 0.0f; // cutoff, Hz
};

// A 16-byte record kept for the meta-type table; nothing reads or writes it.
struct hlpf {
    hlpf_pair high;
    hlpf_pair low;
};

struct delay {
    uint8_t flag = 0;
    int32_t samples = 0; // at 48 kHz
};

struct noiseGate {
    int32_t openms = 0;
    int32_t closems = 0;
    float threshold = -90.0f; // dBFS
};

// type: 0 sine, 1 white noise, 2 pink noise.
struct sigGen {
    uint8_t type = 2;
    float freq = 20.0f;   // Hz
    float level = -60.0f; // dBFS
};

struct firData {
    std::vector<float> coeffs; // in tap order
};

// One band of the PEQ view: its shared curve (null when not built) and its type code.
struct peqCurveObject {
    std::shared_ptr<base_curve> curve;
    uint8_t type = 0;
};

using peqCurveVector = std::vector<peqCurveObject>;

// One channel's high-pass and low-pass curves (null when not built).
struct hlpfCurveObject {
    uint8_t hpfType = 0;
    uint8_t lpfType = 0;
    std::shared_ptr<base_curve> hpf;
    std::shared_ptr<base_curve> lpf;
};

inline bool operator==(const drc& a, const drc& b)
{
    return a.attack == b.attack && a.release == b.release && a.threshold == b.threshold && a.ratio == b.ratio;
}
inline bool operator==(const peq& a, const peq& b)
{
    return a.type == b.type && a.freq == b.freq && a.gain == b.gain && a.q == b.q;
}
inline bool operator==(const hlpf_pair& a, const hlpf_pair& b)
{
    return a.type == b.type && a.freq == b.freq;
}
inline bool operator==(const delay& a, const delay& b)
{
    return a.flag == b.flag && a.samples == b.samples;
}
inline bool operator==(const noiseGate& a, const noiseGate& b)
{
    return a.openms == b.openms && a.closems == b.closems && a.threshold == b.threshold;
}
inline bool operator==(const sigGen& a, const sigGen& b)
{
    return a.type == b.type && a.freq == b.freq && a.level == b.level;
}
inline bool operator==(const firData& a, const firData& b)
{
    return a.coeffs == b.coeffs;
}

} // namespace vwData

// Feedback-suppressor level index, one per channel.
using level_idx_t = int;

Q_DECLARE_METATYPE(vwData::drc)
Q_DECLARE_METATYPE(vwData::peq)
Q_DECLARE_METATYPE(vwData::hlpf)
Q_DECLARE_METATYPE(vwData::hlpf_pair)
Q_DECLARE_METATYPE(vwData::delay)
Q_DECLARE_METATYPE(vwData::noiseGate)
Q_DECLARE_METATYPE(vwData::sigGen)
Q_DECLARE_METATYPE(vwData::firData)

// Registers the records and the two number arrays by name, so they travel through queued
// connections and QVariants; a repeated call returns the ids already given.
void registerVwDataTypes();
