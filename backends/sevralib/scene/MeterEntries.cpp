// Which decoded levels of a unit's level reply feed which meter of the GUI.
#include "backends/sevralib/scene/MeterEntries.h"

namespace sevra {

namespace tq508rw {
// Picks the levels the GUI shows as meters out of a unit's decoded level reply: each model has a
// fixed table of side, channel and record position, and meterEntriesOf walks the table it is
// given, building one entry per slot.
const std::vector<MeterSlot>& meterSlots()
{
    static const std::vector<MeterSlot> g_slots{{0, 0, 4}, {1, 0, 8}};
    return g_slots;
}
} // namespace tq508rw

namespace tq61w {
const std::vector<MeterSlot>& meterSlots()
{
    static const std::vector<MeterSlot> g_slots{{0, 0, 4}, {1, 0, 8}, {1, 1, 9}};
    return g_slots;
}
} // namespace tq61w

std::optional<std::vector<rtmsg::MeterEntry>> meterEntriesOf(const std::vector<ProcValue<int32_t>>& levels,
                                                             const std::vector<MeterSlot>& slots)
{
    std::vector<rtmsg::MeterEntry> out;
    out.reserve(slots.size());
    for (const auto& slot : slots) {
        // One slot past the end discards the entries already built: the TQ61W's last slot reads
        // index 9, so a reply of 9 levels gives nullopt.
        if (slot.record >= levels.size())
            return std::nullopt;
        rtmsg::MeterEntry e;
        e.dir = slot.dir;
        e.chaidx = slot.chaidx;
        e.voltage = static_cast<uint8_t>(static_cast<uint32_t>(levels[slot.record].value) & 0xFFu);
        e.drcFlag = false;
        out.push_back(e);
    }
    return out;
}

} // namespace sevra
