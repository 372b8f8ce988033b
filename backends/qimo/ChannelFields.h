// One side (input or output) of a channel as a view into a packed parameter record, so that a
// command step writes each field once whatever side the command names.
#pragma once

#include "backends/qimo/PackedField.h"

#include <cstdint>

namespace qimo {

// The fields every device line's channels have, over its own band, dynamics and filter records
// (packed, so pointers to them are always aligned; numbers go through PackedField). A null field
// is a block the side lacks; each backend derives its channel from it and builds it from its
// record's input or output: `const Channel ch = output ? outputOf(...) : inputOf(...);`.
template <typename Band, typename Dynamics, typename Filter>
struct ChannelFields {
    uint8_t* mute = nullptr;
    uint8_t* inverse = nullptr;
    PackedField<float> gainDb;
    PackedField<int32_t> delay;
    Dynamics* comp = nullptr;
    Dynamics* limit = nullptr;
    Filter* filter = nullptr;
    Band* peq = nullptr;
    int bands = 0;
};

} // namespace qimo
