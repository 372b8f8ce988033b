// Block-view records to the link's payload records and back. Pure: no failure; every record
// sent carries flag 0, and every flag read is ignored.
#pragma once

#include "common/rtmsg_params.h"
#include "orvikview/controls/vwData.h"

#include <QString>

#include <cstdint>
#include <string>
#include <utility>

rtmsg::DrcParam drcToMsg(const vwData::drc& drc); // compressor, limiter and expander alike
rtmsg::HlpfParam hlpfToMsg(const vwData::hlpf_pair& pair);
rtmsg::NoiseGateParam noiseGateToMsg(const vwData::noiseGate& gate);
rtmsg::PeqParam peqToMsg(const vwData::peq& band, uint8_t eqid);
// The frequency truncates toward zero; NaN gives 0 and values past int32 saturate.
rtmsg::SigGenParam sigGenToMsg(const vwData::sigGen& gen);

vwData::hlpf_pair hlpfTypeFromMsg(const rtmsg::HlpfParam& msg);
// The band index and the band.
std::pair<uint8_t, vwData::peq> peqFromMsg(const rtmsg::PeqParam& msg);
vwData::drc drcFromMsg(const rtmsg::DrcParam& msg); // compressor, limiter and expander alike
vwData::noiseGate noiseGateFromMsg(const rtmsg::NoiseGateParam& msg);
// The whole-hertz frequency as a float.
vwData::sigGen sigGenFromMsg(const rtmsg::SigGenParam& msg);
// The coefficients, moved; the record's other fields have no place on a page.
vwData::firData firFromMsg(rtmsg::FirParam msg);

// A name or path as it goes to a backend: its UTF-8 bytes up to the first NUL, because the
// backends read these fields as C strings.
std::string nameBytes(const QString& text);
