// Payloads of GUI parameter commands the setter tests build: dynamics, filter and PEQ values.
#pragma once

#include "common/rtmsg_params.h"

#include <cstdint>

namespace setter_payloads {

inline rtmsg::DrcParam drc(float a, float r, float th, float ra)
{
    rtmsg::DrcParam p;
    p.attack = a;
    p.release = r;
    p.threshold = th;
    p.ratio = ra;
    return p;
}

inline rtmsg::HlpfParam filter(uint8_t type, float cutoff)
{
    rtmsg::HlpfParam p;
    p.type = type;
    p.cutoff = cutoff;
    return p;
}

inline rtmsg::PeqParam peq(uint8_t eqid, uint8_t type, float f, float g, float q)
{
    rtmsg::PeqParam p;
    p.eqid = eqid;
    p.type = type;
    p.freq = f;
    p.gain = g;
    p.Q = q;
    return p;
}

} // namespace setter_payloads
