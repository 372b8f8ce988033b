// The meters waiting for the next display frame.
#include "orvikview/app/link/PendingMeters.h"

#include <utility>

void PendingMeters::take(LinkRoutes::Link& link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries)
{
    LinkBounds::checkCount("meter list", entries.size(), LinkBounds::kMaxMeterEntries);
    const std::string& addr = header.composeAddr;
    // Meters of a device no page shows are not kept at all.
    if (m_shown && !m_shown(addr))
        return;
    auto pending = m_meters.find(addr);
    if (pending == m_meters.end()) {
        // Only shown devices wait here, so this bound is only met when nothing filters.
        if (m_meters.size() >= LinkBounds::kMaxDevicesPerLink) {
            m_bounds.refuse(link.refusedDevices, "meters of " + addr + " dropped: too many devices metered at once",
                            link.peerPort);
            return;
        }
        pending = m_meters.emplace(addr, Device()).first;
    }
    const std::size_t inputs = m_caches.channelsOf(addr, true), outputs = m_caches.channelsOf(addr, false);
    for (const rtmsg::MeterEntry& e : entries) {
        const bool input = e.dir == 0;
        const std::size_t count = input ? inputs : outputs;
        if (e.chaidx < 0 || static_cast<std::size_t>(e.chaidx) >= count) {
            m_bounds.refuse(link.refusedChannels,
                            "meter of channel " + std::to_string(input ? 0 : 1) + "+" + std::to_string(e.chaidx) +
                                " of " + addr + " refused: the device has no such channel",
                            link.peerPort);
            continue;
        }
        std::vector<Slot>& side = input ? pending->second.in : pending->second.out;
        const std::size_t ch = static_cast<std::size_t>(e.chaidx);
        if (side.size() <= ch)
            side.resize(ch + 1);
        side[ch] = Slot{true, e.drcFlag, e.voltage};
    }
}

void PendingMeters::flush()
{
    // Taken out first: a receiver may run anything, even a loop that reports newer values.
    std::map<std::string, Device> due;
    due.swap(m_meters);
    for (const auto& [addr, meters] : due) {
        if (m_shown && !m_shown(addr))
            continue; // the page moved on since the values came
        for (std::size_t ch = 0; ch < meters.in.size(); ++ch)
            if (meters.in[ch].set)
                m_events.voltage(addr, true, int(ch), meters.in[ch].drc, meters.in[ch].voltage);
        for (std::size_t ch = 0; ch < meters.out.size(); ++ch)
            if (meters.out[ch].set)
                m_events.voltage(addr, false, int(ch), meters.out[ch].drc, meters.out[ch].voltage);
    }
}
