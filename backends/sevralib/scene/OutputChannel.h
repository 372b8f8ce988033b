// One output's fields in either model's scene, so that what reads or writes an output is written once.
#pragma once

#include "backends/sevralib/scene/TQ508SceneInfo.h"
#include "backends/sevralib/scene/TQ61WSceneInfo.h"

#include <cstdint>
#include <type_traits>

namespace sevra {

// Block numbers ("procIndex") of an output, the same on both models.
namespace outputBlock {
constexpr const char* kDelay = "0";
constexpr const char* kPeq = "1";
constexpr const char* kHpf = "2";
constexpr const char* kLpf = "3";
constexpr const char* kComp = "4";
constexpr const char* kLimit = "5";
} // namespace outputBlock

// References into the scene; kConst for a read-only scene. The numbers sit at odd offsets of the
// packed scene, so they are byte handles rather than references.
template <bool kConst>
struct OutputFields {
    template <typename T>
    using Ref = std::conditional_t<kConst, const T&, T&>;
    template <typename T>
    using Field = PackedField<std::conditional_t<kConst, const T, T>>;
    using Band = std::conditional_t<kConst, const PeqBand, PeqBand>;

    Ref<uint8_t> mute;
    Ref<uint8_t> inverse;
    Field<float> gainDb;
    Field<int32_t> delay;
    Ref<HlpfPair> filter;
    Ref<DrcValues> comp;
    Ref<DrcValues> limit;
    Band* peq; // bands() entries
    Ref<uint8_t> peqBypass;
    Ref<uint8_t> hpfBypass;
    Ref<uint8_t> lpfBypass;
    Ref<uint8_t> delayBypass;
    Ref<uint8_t> compBypass;
    Ref<uint8_t> limitBypass;
};

using OutputChannel = OutputFields<false>;
using ConstOutputChannel = OutputFields<true>;

template <typename S>
using OutputFieldsOf = OutputFields<std::is_const_v<S>>;

// The TQ508RW has its one output in plain fields; o is always 0.
template <typename S, std::enable_if_t<std::is_same_v<std::remove_const_t<S>, tq508rw::TQ508SceneInfo>, int> = 0>
OutputFieldsOf<S> outputOf(S& s, int /*o*/)
{
    return {s.outMute,
            s.outInverse,
            packedField(&s.outGainDb),
            packedField(&s.outDelay),
            s.outFilter,
            s.outComp,
            s.outLimit,
            s.outPeq,
            s.outPeqBypass,
            s.outHpfBypass,
            s.outLpfBypass,
            s.outDelayBypass,
            s.outCompBypass,
            s.outLimitBypass};
}

// The TQ61W keeps its outputs in arrays; o is 0 or 1.
template <typename S, std::enable_if_t<std::is_same_v<std::remove_const_t<S>, tq61w::TQ61WSceneInfo>, int> = 0>
OutputFieldsOf<S> outputOf(S& s, int o)
{
    return {s.outMute[o],
            s.outInverse[o],
            packedField(&s.outGainDb[o]),
            packedField(&s.outDelay[o]),
            s.outFilter[o],
            s.outComp[o],
            s.outLimit[o],
            s.outPeq[o],
            s.outPeqBypass[o],
            s.outHpfBypass[o],
            s.outLpfBypass[o],
            s.outDelayBypass[o],
            s.outCompBypass[o],
            s.outLimitBypass[o]};
}

} // namespace sevra
