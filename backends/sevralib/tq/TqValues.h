// Value records of the TQ device protocol: what requests carry and replies decode into (packed scene blocks).
#pragma once

#include "backends/qimo/PackedField.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace sevra {

// Every record here is packed (alignment 1): scenes embed them at odd offsets and copy their bytes,
// so a reference to a record inside a scene is always valid.
#pragma pack(push, 1)

// Dynamics block (compressor, expander, limiter); same field order as the link's dynamics payload.
struct DrcValues {
    float attackMs = 100.0f;
    float releaseMs = 100.0f;
    float trigDb = -40.0f; // the limiter's limit
    float ratio = 1.0f;
};

// Noise gate.
struct GateValues {
    float trigDb = -90.0f;
    int32_t openMs = 0;
    int32_t closeMs = 0;
};

// Signal generator.
struct SigGenValues {
    uint8_t mode = 2; // waveform code, the device's own
    int32_t freq = 20;
    float gainDb = -60.0f;
};

// One PEQ band in the form scenes hold it.
struct PeqBand {
    uint8_t band = 0;
    uint8_t type = 0; // device PEQ type (peqTypeToDev)
    float freq = 0.0f;
    float gain = 0.0f;
    float q = 0.7f;
};

// High- and low-pass settings of one port; codes in the device's numbering (hlpfCodeToDev).
struct HlpfPair {
    uint8_t hpfCode = 1;
    float hpfFreq = 20.0f;
    uint8_t lpfCode = 1;
    float lpfFreq = 20000.0f;
};

// One FIR filter. The default is the form this program works with: type 3, a unit impulse of 512 taps.
struct FirBlock {
    static constexpr uint32_t kMaxCoeffs = 512;

    uint8_t firType = 3;
    uint8_t winType = 0;
    uint32_t maxTaps = 1024;
    uint32_t taps = 512; // coefficients in use, at most kMaxCoeffs
    float freq0 = 20.0f;
    float freq1 = 10000.0f;
    float attDb = 21.0f;
    float coeff[kMaxCoeffs] = {1.0f};
};

#pragma pack(pop)

static_assert(sizeof(DrcValues) == 16 && alignof(DrcValues) == 1);
static_assert(sizeof(GateValues) == 12 && alignof(GateValues) == 1);
static_assert(sizeof(SigGenValues) == 9 && offsetof(SigGenValues, freq) == 1 && offsetof(SigGenValues, gainDb) == 5);
static_assert(sizeof(PeqBand) == 14 && offsetof(PeqBand, freq) == 2 && offsetof(PeqBand, gain) == 6 &&
              offsetof(PeqBand, q) == 10);
static_assert(sizeof(HlpfPair) == 10 && offsetof(HlpfPair, hpfFreq) == 1 && offsetof(HlpfPair, lpfCode) == 5 &&
              offsetof(HlpfPair, lpfFreq) == 6);
static_assert(sizeof(FirBlock) == 2070 && offsetof(FirBlock, maxTaps) == 2 && offsetof(FirBlock, taps) == 6 &&
              offsetof(FirBlock, freq0) == 10 && offsetof(FirBlock, freq1) == 14 && offsetof(FirBlock, attDb) == 18 &&
              offsetof(FirBlock, coeff) == 22);

// Numbers inside the packed scene are reached through their bytes (qimo/PackedField.h).
using qimo::PackedField;
using qimo::packedField;

// A copy of a packed member for calls that take their arguments by reference (fmt, std::min).
template <typename T>
constexpr T byValue(T v)
{
    return v;
}

// Names the scene code uses for the same records.
using DynamicsRecord = DrcValues;
using FilterPair = HlpfPair;
using firData = FirBlock;

} // namespace sevra
