// Parameter records carried by the local link's payloads: the GUI fills them, the server
// caches them as message texts, the backends read them. Plain values, fields in wire order of
// declaration; the defaults are those a reader starts from.
#pragma once

#include <cstdint>
#include <vector>

namespace rtmsg {

// Compressor, limiter, expander. Sent as threshold+ratio+attack+release.
struct DrcParam {
    uint8_t flag = 0;
    float attack = 1.0f;    // ms
    float release = 500.0f; // ms
    float threshold = 0.0f; // dB
    float ratio = 1.0f;
};

// High-pass or low-pass filter. Sent as cutoff+type.
struct HlpfParam {
    uint8_t flag = 0;
    uint8_t type = 0;    // filter type code of the link
    float cutoff = 0.0f; // Hz
};

// One PEQ band. Sent as freq+gain+Q+type+eqid.
struct PeqParam {
    uint8_t flag = 0;
    uint8_t eqid = 0; // band number
    uint8_t type = 1;
    float freq = 20.0f; // Hz
    float gain = 0.0f;  // dB
    float Q = 0.7f;
};

// Sent as threshold+open+close.
struct NoiseGateParam {
    uint8_t flag = 0;
    float threshold = 0.0f; // dB
    int32_t open = 0;       // ms
    int32_t close = 0;      // ms
};

// Sent as freq+level+type.
struct SigGenParam {
    uint8_t flag = 0;
    uint8_t type = 0;
    int32_t freq = 0;   // Hz
    float level = 0.0f; // dB
};

// Only the level is sent.
struct FeedbackParam {
    uint8_t flag = 0;
    int32_t level = 0;
};

// Only type and coefficients are carried; the other fields keep these values.
struct FirParam {
    uint8_t flag = 0;
    uint8_t window = 0;
    uint8_t type = 0;
    int32_t maxTaps = 1024;
    int32_t taps = 512;
    float lowFreq = 20.0f;
    float highFreq = 10000.0f;
    float attenuation = 21.0f;
    std::vector<float> coefs;
};

// One entry of a meter message: "dir/chaidx/voltage/drcFlag".
struct MeterEntry {
    bool drcFlag = false;
    uint8_t voltage = 0;
    int32_t chaidx = 0;
    int32_t dir = 0; // 0 input, 1 output
};

} // namespace rtmsg
