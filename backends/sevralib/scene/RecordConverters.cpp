// Converters between the local link's parameter records and the blocks of the scene records.
#include "backends/sevralib/scene/RecordConverters.h"

#include "backends/sevralib/tq/TqProtocol.h"

#include <algorithm>

namespace sevra {

// Copies sound-processing settings field by field between the link's parameter structs and the
// packed blocks of a scene, with one function for each direction. PEQ and high/low-pass type codes
// also pass through a mapping, peqToDev or hlpfToDev on the way in and peqFromDev or hlpfFromDev
// on the way out. An unmapped code stops the conversion towards the scene but becomes 0 towards
// the link. The functions share no state and build a fresh result on each call, so their order
// does not matter.
std::optional<PeqBand> packPeqBand(const rtmsg::PeqParam& p)
{
    const auto type = peqToDev(p.type);
    // The block keeps the type in one byte. Without the range check the cast would cut a code of
    // 256 to 0 and silently select another type.
    if (!type || *type > 0xFF)
        return std::nullopt;
    PeqBand b;
    b.band = p.eqid;
    b.type = static_cast<uint8_t>(*type);
    b.freq = p.freq;
    b.gain = p.gain;
    b.q = p.Q;
    return b;
}

rtmsg::PeqParam unpackPeqBand(const PeqBand& band)
{
    rtmsg::PeqParam p;
    p.flag = 0;
    p.eqid = band.band;
    // The fallback loses the original code, so packing the result again need not give back the
    // same band type.
    p.type = peqFromDev(band.type).value_or(0);
    p.freq = band.freq;
    p.gain = band.gain;
    p.Q = band.q;
    return p;
}

DrcValues toSceneDynamics(const rtmsg::DrcParam& p)
{
    DrcValues v;
    v.attackMs = p.attack;
    v.releaseMs = p.release;
    v.trigDb = p.threshold;
    v.ratio = p.ratio;
    return v;
}

rtmsg::DrcParam toLinkDynamics(const DrcValues& v)
{
    rtmsg::DrcParam p;
    p.flag = 0;
    p.attack = v.attackMs;
    p.release = v.releaseMs;
    p.threshold = v.trigDb;
    p.ratio = v.ratio;
    return p;
}

std::optional<HlpfPair> toSceneFilter(const rtmsg::HlpfParam& p, bool highPass)
{
    const auto code = hlpfToDev(p.type);
    if (!code || *code > 0xFF)
        return std::nullopt;
    HlpfPair pair;
    // The other half keeps its defaults. A caller updating a stored pair must therefore copy the
    // matching half only, or it would reset the other filter.
    if (highPass) {
        pair.hpfCode = static_cast<uint8_t>(*code);
        pair.hpfFreq = p.cutoff;
    } else {
        pair.lpfCode = static_cast<uint8_t>(*code);
        pair.lpfFreq = p.cutoff;
    }
    return pair;
}

rtmsg::HlpfParam toLinkFilter(const HlpfPair& pair, bool highPass)
{
    rtmsg::HlpfParam p;
    p.flag = 0;
    p.type = hlpfFromDev(highPass ? pair.hpfCode : pair.lpfCode).value_or(0);
    p.cutoff = highPass ? pair.hpfFreq : pair.lpfFreq;
    return p;
}

GateValues toSceneGate(const rtmsg::NoiseGateParam& p)
{
    GateValues v;
    v.trigDb = p.threshold;
    v.openMs = p.open;
    v.closeMs = p.close;
    return v;
}

rtmsg::NoiseGateParam toLinkGate(const GateValues& v)
{
    rtmsg::NoiseGateParam p;
    p.flag = 0;
    p.threshold = v.trigDb;
    p.open = v.openMs;
    p.close = v.closeMs;
    return p;
}

SigGenValues toSceneSigGen(const rtmsg::SigGenParam& p)
{
    SigGenValues v;
    v.mode = p.type;
    v.freq = p.freq;
    v.gainDb = p.level;
    return v;
}

rtmsg::SigGenParam toLinkSigGen(const SigGenValues& v)
{
    rtmsg::SigGenParam p;
    p.flag = 0;
    p.type = v.mode;
    p.freq = v.freq;
    p.level = v.gainDb;
    return p;
}

int32_t toSceneFeedback(const rtmsg::FeedbackParam& p)
{
    return p.level;
}

rtmsg::FeedbackParam toLinkFeedback(int32_t level)
{
    rtmsg::FeedbackParam p;
    p.flag = 0;
    p.level = level;
    return p;
}

FirBlock toSceneFir(const rtmsg::FirParam& p)
{
    FirBlock fir;
    fir.firType = p.type;
    fir.winType = p.window;
    // A negative count cast directly to unsigned would turn into a huge one: -1 would read as
    // 4294967295.
    fir.maxTaps = static_cast<uint32_t>(std::max<int32_t>(p.maxTaps, 0));
    fir.taps = static_cast<uint32_t>(std::clamp<int32_t>(p.taps, 0, static_cast<int32_t>(FirBlock::kMaxCoeffs)));
    fir.freq0 = p.lowFreq;
    fir.freq1 = p.highFreq;
    fir.attDb = p.attenuation;
    // With taps 3 and a list of two coefficients, n is 2: coeff[0] and coeff[1] are overwritten,
    // coeff[2] keeps its default and fir.taps still says 3.
    const std::size_t n = std::min<std::size_t>(fir.taps, p.coefs.size());
    for (std::size_t i = 0; i < n; ++i)
        fir.coeff[i] = p.coefs[i];
    return fir;
}

rtmsg::FirParam toLinkFir(const FirBlock& fir)
{
    rtmsg::FirParam p;
    p.flag = 0;
    p.window = fir.winType;
    p.type = fir.firType;
    // A block from a file may claim more taps than it holds.
    const uint32_t taps = std::min<uint32_t>(byValue(fir.taps), FirBlock::kMaxCoeffs);
    // The link field is signed, so larger counts stop at INT32_MAX instead of turning negative.
    p.maxTaps = static_cast<int32_t>(std::min<uint32_t>(byValue(fir.maxTaps), INT32_MAX));
    p.taps = static_cast<int32_t>(taps);
    p.lowFreq = fir.freq0;
    p.highFreq = fir.freq1;
    p.attenuation = fir.attDb;
    // Element by element: a float* into the packed block would be misaligned.
    p.coefs.resize(taps);
    for (uint32_t i = 0; i < taps; ++i)
        p.coefs[i] = fir.coeff[i];
    return p;
}

} // namespace sevra
