// Parameter image of one preset of one LN device: every setting of every channel, 28 206 bytes.
#pragma once

#include "backends/toviklib/ln/LnRecords.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tovik::ln {

// Packed and stored as it is laid out here (it is the body of a parameter file). Access members
// by value: a reference or pointer to a packed member may be misaligned.
#pragma pack(push, 1)
struct InputChannel {
    float gain;
    uint8_t inv;
    uint8_t reserved0;
    PeqBand peq[7];
    int32_t delay;
    Dynamics comp;
    uint8_t mute;
    uint8_t reserved1[20];
    uint8_t link;
};

struct OutputChannel {
    float route[8];
    float gain;
    uint8_t inv;
    uint8_t reserved0;
    PeqBand peq[9];
    int32_t delay;
    uint8_t reserved1[2048];
    Dynamics limit;
    uint8_t mute;
    uint8_t reserved2[20];
    uint8_t link;
    uint8_t solo;
    HLpfPair hlpf;
};

struct PresetParas {
    static constexpr int kInputs = 8;
    static constexpr int kOutputs = 12;

    uint8_t head[22];
    InputChannel in[kInputs];
    OutputChannel out[kOutputs];

    // All zero, then every PEQ band type 1, gain 0, Q 0.7; every compressor and limiter attack
    // 10, release 10, threshold -48, ratio 1.
    PresetParas();
};
#pragma pack(pop)

static_assert(sizeof(InputChannel) == 139, "input record");
static_assert(offsetof(InputChannel, inv) == 4 && offsetof(InputChannel, peq) == 6 &&
                  offsetof(InputChannel, delay) == 97 && offsetof(InputChannel, comp) == 101 &&
                  offsetof(InputChannel, mute) == 117 && offsetof(InputChannel, link) == 138,
              "input record offsets");
static_assert(sizeof(OutputChannel) == 2256, "output record");
static_assert(offsetof(OutputChannel, gain) == 32 && offsetof(OutputChannel, inv) == 36 &&
                  offsetof(OutputChannel, peq) == 38 && offsetof(OutputChannel, delay) == 155 &&
                  offsetof(OutputChannel, limit) == 2207 && offsetof(OutputChannel, mute) == 2223 &&
                  offsetof(OutputChannel, link) == 2244 && offsetof(OutputChannel, solo) == 2245 &&
                  offsetof(OutputChannel, hlpf) == 2246,
              "output record offsets");
static_assert(sizeof(PresetParas) == 28206, "parameter image");
static_assert(offsetof(PresetParas, in) == 22 && offsetof(PresetParas, out) == 1134, "image offsets");

// Stores one reply frame of a data probe in the image. Returns false (image unchanged) for a
// command the image has no field for, a short or non-finite frame, or a channel or band
// outside the image; `log` gets what was stored ("IN1 Gain=-3" and the like).
bool storeReply(PresetParas& image, const std::string& frame, std::string& log);

} // namespace tovik::ln
