// One side of an LN channel in the parameter image, as the shared channel view, so a setter
// writes each field once whichever side the command names.
#pragma once

#include "backends/qimo/ChannelFields.h"
#include "backends/toviklib/image/PresetParas.h"
#include "backends/toviklib/ln/LnRecords.h"

#include <cstdint>

namespace tovik::ln {

// An input has the compressor (comp), an output the limiter (limit), the high/low-pass pair
// (filter) and the solo byte; the other fields are on both sides. Valid while the image is.
struct LnChannel : qimo::ChannelFields<PeqBand, Dynamics, HLpfPair> {
    uint8_t* link = nullptr;
    uint8_t* solo = nullptr;
};

// Channel ch (inside the image's PresetParas::kInputs / kOutputs) of the inputs or the outputs.
LnChannel inputOf(PresetParas& image, int ch);
LnChannel outputOf(PresetParas& image, int ch);

} // namespace tovik::ln
