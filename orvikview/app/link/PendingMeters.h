// The meters waiting for the next display frame: the newest value of every channel that
// reported since the last frame, kept only for the devices a page shows.
#pragma once

#include "common/RtHeader.h"
#include "common/rtmsg_params.h"
#include "orvikview/app/link/LinkBounds.h"
#include "orvikview/app/link/LinkCaches.h"
#include "orvikview/app/link/LinkEvents.h"
#include "orvikview/app/link/LinkRoutes.h"

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

class PendingMeters
{
public:
    PendingMeters(LinkEvents& events, LinkBounds& bounds, const LinkCaches& caches)
        : m_events(events), m_bounds(bounds), m_caches(caches)
    {
    }
    PendingMeters(const PendingMeters&) = delete;
    PendingMeters& operator=(const PendingMeters&) = delete;

    // Which devices' meters are shown; the others are dropped on arrival and when the frame's
    // meters go out. Unset: every device's.
    void setFilter(std::function<bool(const std::string& composeAddr)> shown) { m_shown = std::move(shown); }
    bool pending() const { return !m_meters.empty(); }
    // One meter message of the link (a list past its bound throws; a channel the device has
    // not is refused on the link).
    void take(LinkRoutes::Link& link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries);
    // Emits the newest value of every channel that reported since the last flush, inputs then
    // outputs, channels ascending, devices in address order.
    void flush();

private:
    // The newest meter values of one device since the last flush.
    struct Slot {
        bool set = false;
        bool drc = false;
        uint8_t voltage = 0;
    };
    struct Device {
        std::vector<Slot> in;
        std::vector<Slot> out;
    };

    LinkEvents& m_events;
    LinkBounds& m_bounds;
    const LinkCaches& m_caches;
    std::function<bool(const std::string&)> m_shown;
    std::map<std::string, Device> m_meters;
};
