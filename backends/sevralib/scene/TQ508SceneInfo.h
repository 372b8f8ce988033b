// Parameter image of one TQ508RW preset: the packed 217-byte record that is also the parameter file.
#pragma once

#include "backends/sevralib/tq/TqValues.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace sevra::tq508rw {

#pragma pack(push, 1)

// One input, one output. Little-endian, no padding; the bytes are written to and read from files
// as they stand, so every offset below is part of the file format.
struct TQ508SceneInfo {
    static constexpr int kOutputs = 1;
    static constexpr int kInBands = 4;
    static constexpr int kOutBands = 6;

    // Bypass flags (a filter's flag is the inverse of its enable).
    uint8_t inPeqBypass = 0;
    uint8_t inHpfBypass = 0;
    uint8_t inLpfBypass = 0;
    uint8_t outPeqBypass = 0;
    uint8_t outHpfBypass = 0;
    uint8_t outLpfBypass = 0;
    uint8_t outDelayBypass = 0;
    uint8_t outLimitBypass = 0;
    uint8_t outCompBypass = 0;

    uint8_t inInverse = 0;
    uint8_t inMute = 0;
    float inGainDb = 0.0f;
    HlpfPair inFilter;
    PeqBand inPeq[kInBands];

    uint8_t outInverse = 0;
    uint8_t outMute = 0;
    float outGainDb = 0.0f;
    int32_t outDelay = 0; // in the unit's delay units
    HlpfPair outFilter;
    DrcValues outComp;
    DrcValues outLimit;
    PeqBand outPeq[kOutBands];

    // Defaults: filters 1 at 20 Hz / 1 at 20000 Hz, dynamics 100, 100, -40, 1, bands numbered from
    // 0 with type 0, gain 0, Q 0.7 and frequency 0 until a unit or the creator sets it.
    TQ508SceneInfo()
    {
        for (int i = 0; i < kInBands; ++i)
            inPeq[i].band = static_cast<uint8_t>(i);
        for (int i = 0; i < kOutBands; ++i)
            outPeq[i].band = static_cast<uint8_t>(i);
    }
};

#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<TQ508SceneInfo>);
static_assert(alignof(TQ508SceneInfo) == 1);
static_assert(sizeof(TQ508SceneInfo) == 217);
static_assert(offsetof(TQ508SceneInfo, inPeqBypass) == 0);
static_assert(offsetof(TQ508SceneInfo, inHpfBypass) == 1);
static_assert(offsetof(TQ508SceneInfo, inLpfBypass) == 2);
static_assert(offsetof(TQ508SceneInfo, outPeqBypass) == 3);
static_assert(offsetof(TQ508SceneInfo, outHpfBypass) == 4);
static_assert(offsetof(TQ508SceneInfo, outLpfBypass) == 5);
static_assert(offsetof(TQ508SceneInfo, outDelayBypass) == 6);
static_assert(offsetof(TQ508SceneInfo, outLimitBypass) == 7);
static_assert(offsetof(TQ508SceneInfo, outCompBypass) == 8);
static_assert(offsetof(TQ508SceneInfo, inInverse) == 9);
static_assert(offsetof(TQ508SceneInfo, inMute) == 10);
static_assert(offsetof(TQ508SceneInfo, inGainDb) == 11);
static_assert(offsetof(TQ508SceneInfo, inFilter) == 15);
static_assert(offsetof(TQ508SceneInfo, inFilter) + offsetof(HlpfPair, hpfFreq) == 16);
static_assert(offsetof(TQ508SceneInfo, inFilter) + offsetof(HlpfPair, lpfCode) == 20);
static_assert(offsetof(TQ508SceneInfo, inFilter) + offsetof(HlpfPair, lpfFreq) == 21);
static_assert(offsetof(TQ508SceneInfo, inPeq) == 25);
static_assert(offsetof(TQ508SceneInfo, outInverse) == 81);
static_assert(offsetof(TQ508SceneInfo, outMute) == 82);
static_assert(offsetof(TQ508SceneInfo, outGainDb) == 83);
static_assert(offsetof(TQ508SceneInfo, outDelay) == 87);
static_assert(offsetof(TQ508SceneInfo, outFilter) == 91);
static_assert(offsetof(TQ508SceneInfo, outFilter) + offsetof(HlpfPair, hpfFreq) == 92);
static_assert(offsetof(TQ508SceneInfo, outFilter) + offsetof(HlpfPair, lpfCode) == 96);
static_assert(offsetof(TQ508SceneInfo, outFilter) + offsetof(HlpfPair, lpfFreq) == 97);
static_assert(offsetof(TQ508SceneInfo, outComp) == 101);
static_assert(offsetof(TQ508SceneInfo, outLimit) == 117);
static_assert(offsetof(TQ508SceneInfo, outPeq) == 133);

} // namespace sevra::tq508rw
