// Which decoded levels of a unit's level reply feed which meter of the GUI.
#pragma once

#include "backends/sevralib/tq/TqReplies.h"
#include "common/rtmsg_params.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sevra {

// One meter: its side and channel on the link, and the position of its level among the decoded
// records (all "inArr" entries first, then the "outArr" entries).
struct MeterSlot {
    int32_t dir = 0;
    int32_t chaidx = 0;
    std::size_t record = 0;
};

namespace tq508rw {
// Input from record 4, output 0 from record 8.
const std::vector<MeterSlot>& meterSlots();
} // namespace tq508rw

namespace tq61w {
// Input from record 4, outputs 0 and 1 from records 8 and 9.
const std::vector<MeterSlot>& meterSlots();
} // namespace tq61w

// The meter entries in slot order: voltage is the low 8 bits of the level in dB (so -20 dB is
// 236), dynamics flag off. Nullopt when the reply holds too few levels for the slots.
std::optional<std::vector<rtmsg::MeterEntry>> meterEntriesOf(const std::vector<ProcValue<int32_t>>& levels,
                                                             const std::vector<MeterSlot>& slots);

} // namespace sevra
