// Parameter image of one TQ61W preset: the packed 2709-byte record that is also the parameter file.
#pragma once

#include "backends/sevralib/tq/TqValues.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace sevra::tq61w {

#pragma pack(push, 1)

// One input with the long chain, two outputs. Little-endian, no padding; every offset below is part
// of the parameter file format. Output arrays hold output 0 then output 1 ("portIndex" 0 and 1).
struct TQ61WSceneInfo {
    static constexpr int kOutputs = 2;
    static constexpr int kInBands = 16;
    static constexpr int kOutBands = 7;

    // Input bypass flags, in this order.
    uint8_t inPeqBypass = 0;
    uint8_t inHpfBypass = 0;
    uint8_t inDelayBypass = 0;
    uint8_t inCompBypass = 0;
    uint8_t inLimitBypass = 0;
    uint8_t inExpandBypass = 0;
    uint8_t inFeedbackBypass = 0;
    uint8_t inGateBypass = 0;
    uint8_t inSigGenBypass = 1; // a fresh unit's generator stays silent
    uint8_t inFirBypass = 0;
    // Output bypass flags, per output.
    uint8_t outPeqBypass[kOutputs] = {0, 0};
    uint8_t outHpfBypass[kOutputs] = {0, 0};
    uint8_t outLpfBypass[kOutputs] = {0, 0};
    uint8_t outDelayBypass[kOutputs] = {0, 0};
    uint8_t outLimitBypass[kOutputs] = {0, 0};
    uint8_t outCompBypass[kOutputs] = {0, 0};

    uint8_t inInverse = 0;
    uint8_t inMute = 0;
    float inGainDb = 0.0f;
    int32_t inDelay = 0;
    DrcValues inComp;
    DrcValues inLimit;
    DrcValues inExpand;
    int32_t feedback = 1; // frequency-shift level
    GateValues gate;
    SigGenValues sigGen;
    HlpfPair inFilter; // only the high-pass half is fetched from a unit
    PeqBand inPeq[kInBands];
    FirBlock fir;

    uint8_t outInverse[kOutputs] = {0, 0};
    uint8_t outMute[kOutputs] = {0, 0};
    float outGainDb[kOutputs] = {0.0f, 0.0f};
    int32_t outDelay[kOutputs] = {0, 0};
    HlpfPair outFilter[kOutputs];
    DrcValues outComp[kOutputs];
    DrcValues outLimit[kOutputs];
    PeqBand outPeq[kOutputs][kOutBands];

    // Defaults as the value records give them (FIR: type 3, unit impulse of 512 taps), bands
    // numbered from 0 with frequency 0 until a unit or the creator sets it.
    TQ61WSceneInfo()
    {
        for (int i = 0; i < kInBands; ++i)
            inPeq[i].band = static_cast<uint8_t>(i);
        for (int o = 0; o < kOutputs; ++o)
            for (int i = 0; i < kOutBands; ++i)
                outPeq[o][i].band = static_cast<uint8_t>(i);
    }
};

#pragma pack(pop)

static_assert(std::is_trivially_copyable_v<TQ61WSceneInfo>);
static_assert(alignof(TQ61WSceneInfo) == 1);
static_assert(sizeof(TQ61WSceneInfo) == 2709);
static_assert(offsetof(TQ61WSceneInfo, inPeqBypass) == 0);
static_assert(offsetof(TQ61WSceneInfo, inHpfBypass) == 1);
static_assert(offsetof(TQ61WSceneInfo, inDelayBypass) == 2);
static_assert(offsetof(TQ61WSceneInfo, inCompBypass) == 3);
static_assert(offsetof(TQ61WSceneInfo, inLimitBypass) == 4);
static_assert(offsetof(TQ61WSceneInfo, inExpandBypass) == 5);
static_assert(offsetof(TQ61WSceneInfo, inFeedbackBypass) == 6);
static_assert(offsetof(TQ61WSceneInfo, inGateBypass) == 7);
static_assert(offsetof(TQ61WSceneInfo, inSigGenBypass) == 8);
static_assert(offsetof(TQ61WSceneInfo, inFirBypass) == 9);
static_assert(offsetof(TQ61WSceneInfo, outPeqBypass) == 10);
static_assert(offsetof(TQ61WSceneInfo, outHpfBypass) == 12);
static_assert(offsetof(TQ61WSceneInfo, outLpfBypass) == 14);
static_assert(offsetof(TQ61WSceneInfo, outDelayBypass) == 16);
static_assert(offsetof(TQ61WSceneInfo, outLimitBypass) == 18);
static_assert(offsetof(TQ61WSceneInfo, outCompBypass) == 20);
static_assert(offsetof(TQ61WSceneInfo, inInverse) == 22);
static_assert(offsetof(TQ61WSceneInfo, inMute) == 23);
static_assert(offsetof(TQ61WSceneInfo, inGainDb) == 24);
static_assert(offsetof(TQ61WSceneInfo, inDelay) == 28);
static_assert(offsetof(TQ61WSceneInfo, inComp) == 32);
static_assert(offsetof(TQ61WSceneInfo, inLimit) == 48);
static_assert(offsetof(TQ61WSceneInfo, inExpand) == 64);
static_assert(offsetof(TQ61WSceneInfo, feedback) == 80);
static_assert(offsetof(TQ61WSceneInfo, gate) == 84);
static_assert(offsetof(TQ61WSceneInfo, gate) + offsetof(GateValues, openMs) == 88);
static_assert(offsetof(TQ61WSceneInfo, gate) + offsetof(GateValues, closeMs) == 92);
static_assert(offsetof(TQ61WSceneInfo, sigGen) == 96);
static_assert(offsetof(TQ61WSceneInfo, sigGen) + offsetof(SigGenValues, freq) == 97);
static_assert(offsetof(TQ61WSceneInfo, sigGen) + offsetof(SigGenValues, gainDb) == 101);
static_assert(offsetof(TQ61WSceneInfo, inFilter) == 105);
static_assert(offsetof(TQ61WSceneInfo, inFilter) + offsetof(HlpfPair, lpfCode) == 110);
static_assert(offsetof(TQ61WSceneInfo, inPeq) == 115);
static_assert(offsetof(TQ61WSceneInfo, fir) == 339);
static_assert(offsetof(TQ61WSceneInfo, fir) + offsetof(FirBlock, coeff) == 361);
static_assert(offsetof(TQ61WSceneInfo, outInverse) == 2409);
static_assert(offsetof(TQ61WSceneInfo, outMute) == 2411);
static_assert(offsetof(TQ61WSceneInfo, outGainDb) == 2413);
static_assert(offsetof(TQ61WSceneInfo, outDelay) == 2421);
static_assert(offsetof(TQ61WSceneInfo, outFilter) == 2429);
static_assert(offsetof(TQ61WSceneInfo, outFilter) + sizeof(HlpfPair) + offsetof(HlpfPair, lpfCode) == 2444);
static_assert(offsetof(TQ61WSceneInfo, outComp) == 2449);
static_assert(offsetof(TQ61WSceneInfo, outLimit) == 2481);
static_assert(offsetof(TQ61WSceneInfo, outPeq) == 2513);
static_assert(offsetof(TQ61WSceneInfo, outPeq) + sizeof(PeqBand) * TQ61WSceneInfo::kOutBands == 2611);

} // namespace sevra::tq61w
