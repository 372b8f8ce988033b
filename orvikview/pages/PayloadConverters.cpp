/*
 * Each converter copies one record field by field between the units of the block views and those
 * of the link, with no state and no order of calls. Filter and band types have different codes on
 * the two sides and go through one table per kind, used in both directions.
 */
#include "orvikview/pages/PayloadConverters.h"

#include "orvikview/app/kit/GuiTables.h"
#include "orvikview/app/kit/TextBytes.h"

#include <cmath>
#include <limits>

rtmsg::DrcParam drcToMsg(const vwData::drc& drc)
{
    rtmsg::DrcParam msg;
    msg.flag = 0;
    msg.attack = drc.attack;
    msg.release = drc.release;
    msg.threshold = drc.threshold;
    msg.ratio = drc.ratio;
    return msg;
}

rtmsg::HlpfParam hlpfToMsg(const vwData::hlpf_pair& pair)
{
    rtmsg::HlpfParam msg;
    msg.flag = 0;
    msg.type = linkCodeOf(hlpfTypeMap, pair.type);
    msg.cutoff = pair.freq;
    return msg;
}

rtmsg::NoiseGateParam noiseGateToMsg(const vwData::noiseGate& gate)
{
    rtmsg::NoiseGateParam msg;
    msg.flag = 0;
    msg.threshold = gate.threshold;
    msg.open = gate.openms;
    msg.close = gate.closems;
    return msg;
}

// The view's band record does not hold its own index, so the caller supplies it; peqFromMsg gives
// it back beside the band.
rtmsg::PeqParam peqToMsg(const vwData::peq& band, uint8_t eqid)
{
    rtmsg::PeqParam msg;
    msg.flag = 0;
    msg.eqid = eqid;
    msg.type = linkCodeOf(peqTypeMap, band.type);
    msg.freq = band.freq;
    msg.gain = band.gain;
    msg.Q = band.q;
    return msg;
}

namespace {

// A plain cast of NaN or of a value past int32 is undefined behaviour.
int32_t truncToInt32(float value)
{
    // Must come first: every comparison with NaN is false, so it would pass both limits and reach
    // the cast.
    if (std::isnan(value))
        return 0;
    // Widened to double because float cannot hold 2147483647 exactly. 999.9 gives 999, -0.5 gives
    // 0 and 3e9 gives 2147483647.
    const double t = std::trunc(double(value));
    if (t >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (t <= double(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return int32_t(t);
}

} // namespace

rtmsg::SigGenParam sigGenToMsg(const vwData::sigGen& gen)
{
    rtmsg::SigGenParam msg;
    msg.flag = 0;
    msg.type = gen.type;
    msg.freq = truncToInt32(gen.freq);
    msg.level = gen.level;
    return msg;
}

vwData::hlpf_pair hlpfTypeFromMsg(const rtmsg::HlpfParam& msg)
{
    vwData::hlpf_pair pair;
    pair.type = viewCodeOf(hlpfTypeMap, msg.type);
    pair.freq = msg.cutoff;
    return pair;
}

std::pair<uint8_t, vwData::peq> peqFromMsg(const rtmsg::PeqParam& msg)
{
    vwData::peq band;
    band.type = viewCodeOf(peqTypeMap, msg.type);
    band.freq = msg.freq;
    band.gain = msg.gain;
    band.q = msg.Q;
    return {msg.eqid, band};
}

vwData::drc drcFromMsg(const rtmsg::DrcParam& msg)
{
    vwData::drc drc;
    drc.attack = msg.attack;
    drc.release = msg.release;
    drc.threshold = msg.threshold;
    drc.ratio = msg.ratio;
    return drc;
}

vwData::noiseGate noiseGateFromMsg(const rtmsg::NoiseGateParam& msg)
{
    vwData::noiseGate gate;
    gate.openms = msg.open;
    gate.closems = msg.close;
    gate.threshold = msg.threshold;
    return gate;
}

vwData::sigGen sigGenFromMsg(const rtmsg::SigGenParam& msg)
{
    vwData::sigGen gen;
    gen.type = msg.type;
    gen.freq = float(msg.freq);
    gen.level = msg.level;
    return gen;
}

// Taken by value, so the move empties the parameter; a caller that passes its record without
// std::move keeps its coefficients.
vwData::firData firFromMsg(rtmsg::FirParam msg)
{
    vwData::firData fir;
    fir.coeffs = std::move(msg.coefs);
    return fir;
}

std::string nameBytes(const QString& text)
{
    std::string bytes = qstringToStd(text);
    // A std::string carries bytes past a NUL and would count them in its size: "ab", NUL, "cd" is
    // cut to "ab". Text without a NUL stays whole.
    const std::string::size_type nul = bytes.find('\0');
    if (nul != std::string::npos)
        bytes.resize(nul);
    return bytes;
}
