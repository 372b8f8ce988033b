// Writers of unit replies into a scene that both models share: the port arrays, the bands and the
// blocks of an output.
#include "backends/sevralib/device/SceneWriters.h"

#include <algorithm>
#include <limits>

namespace sevra::writers {

// Shares the rule of all writers here: decode first, write only when the decode succeeded, so a
// bad reply leaves the scene as it was. The null test comes before the decoding because
// outputBypass gives null for a block it doesn't know; such a reply ends as ignored, even when its
// value could not be decoded. Any non-zero value is stored as 1.
ApplyResult applyBypassFlag(const nlohmann::json& reply, uint8_t* flag)
{
    if (!flag)
        return ApplyResult::ignored();
    auto d = decodeVal(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    *flag = d.value.value ? 1 : 0;
    return ApplyResult::done();
}

// Finds the flag that applyBypassFlag then writes; ch is const, yet the returned pointer is
// writable. The PEQ has a flag here but no branch in applyOutputProc, which ignores it.
uint8_t* outputBypass(const OutputChannel& ch, const std::string& proc)
{
    if (proc == outputBlock::kDelay)
        return &ch.delayBypass;
    if (proc == outputBlock::kPeq)
        return &ch.peqBypass;
    if (proc == outputBlock::kHpf)
        return &ch.hpfBypass;
    if (proc == outputBlock::kLpf)
        return &ch.lpfBypass;
    if (proc == outputBlock::kComp)
        return &ch.compBypass;
    if (proc == outputBlock::kLimit)
        return &ch.limitBypass;
    return nullptr;
}

// Fills only the HPF half of the pair. applyLpf fills the other half of the same HlpfPair, so the
// two replies can come in either order without wiping each other.
ApplyResult applyHpf(const nlohmann::json& reply, HlpfPair& pair)
{
    auto d = decodeHpf(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    pair.hpfCode = d.value.value.hpfCode;
    pair.hpfFreq = d.value.value.hpfFreq;
    return ApplyResult::done();
}

ApplyResult applyLpf(const nlohmann::json& reply, HlpfPair& pair)
{
    auto d = decodeLpf(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    pair.lpfCode = d.value.value.lpfCode;
    pair.lpfFreq = d.value.value.lpfFreq;
    return ApplyResult::done();
}

// The limiter flag only picks the decoder. Both decoders yield DrcValues, and the target is
// replaced as a whole.
ApplyResult applyDynamics(const nlohmann::json& reply, DrcValues& into, bool limiter)
{
    auto d = limiter ? decodeLimit(reply) : decodeComp(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    into = d.value.value;
    return ApplyResult::done();
}

// A count of 3000000000 is stored as 2147483647; a plain cast would make it negative.
ApplyResult applyDelay(const nlohmann::json& reply, PackedField<int32_t> into)
{
    auto d = decodeObjInt(reply);
    if (!d.ok)
        return ApplyResult::failed(d.error);
    // The field is signed; a larger count is held at its maximum.
    into.set(static_cast<int32_t>(std::min<uint32_t>(d.value.value, std::numeric_limits<int32_t>::max())));
    return ApplyResult::done();
}

ApplyResult applyOutputProc(const nlohmann::json& reply, const std::string& proc, const OutputChannel& ch)
{
    if (proc == outputBlock::kDelay)
        return applyDelay(reply, ch.delay);
    if (proc == outputBlock::kHpf)
        return applyHpf(reply, ch.filter);
    if (proc == outputBlock::kLpf)
        return applyLpf(reply, ch.filter);
    if (proc == outputBlock::kComp)
        return applyDynamics(reply, ch.comp, false);
    if (proc == outputBlock::kLimit)
        return applyDynamics(reply, ch.limit, true);
    return ApplyResult::ignored();
}

} // namespace sevra::writers
