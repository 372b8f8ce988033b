// Packed channel records of the LN parameter image, stored and sent exactly as laid out here.
#pragma once

#include <cstdint>

namespace tovik::ln {

#pragma pack(push, 1)
// One PEQ band: device type code, frequency (Hz), gain (dB), Q.
struct PeqBand {
    uint8_t type = 0;
    float freq = 0.0f;
    float gain = 0.0f;
    float q = 0.0f;
};

// High-pass and low-pass of one output, each a device type code and a frequency.
struct HLpfPair {
    uint8_t hpType = 0;
    float hpFreq = 0.0f;
    uint8_t lpType = 0;
    float lpFreq = 0.0f;
};

// Compressor of an input or limiter of an output.
struct Dynamics {
    float attack = 0.0f;
    float release = 0.0f;
    float threshold = 0.0f;
    float ratio = 0.0f;
};
#pragma pack(pop)

static_assert(sizeof(PeqBand) == 13, "PEQ band record");
static_assert(sizeof(HLpfPair) == 10, "high/low-pass record");
static_assert(sizeof(Dynamics) == 16, "dynamics record");

} // namespace tovik::ln
