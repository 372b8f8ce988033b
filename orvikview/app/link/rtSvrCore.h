// The backend server apart from sockets and Qt: the links' routes, the reports and meters they
// bring, the caches and the senders. rtSvr feeds it messages and turns its events into signals;
// the tests and the link-dispatch fuzzer drive it alone.
#pragma once

#include "common/FileLogger.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_params.h"
#include "orvikview/app/link/LinkBounds.h"
#include "orvikview/app/link/LinkCaches.h"
#include "orvikview/app/link/LinkEvents.h"
#include "orvikview/app/link/LinkReports.h"
#include "orvikview/app/link/LinkRoutes.h"
#include "orvikview/app/link/LinkSenders.h"
#include "orvikview/app/link/PendingMeters.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class rtSvrCore
{
public:
    using LinkId = LinkEvents::LinkId;
    using Events = LinkEvents;
    using json = rtmsg::json;

    // --- construction ---
    rtSvrCore(FileLogger& log, Events& events);
    ~rtSvrCore();
    rtSvrCore(const rtSvrCore&) = delete;
    rtSvrCore& operator=(const rtSvrCore&) = delete;

    // --- links ---
    // A link passed the peer check. launched: its peer is a process the GUI started, so it is a
    // backend's from its first byte. A card already chosen is sent to it at once.
    void addLink(LinkId link, uint16_t peerPort, bool launched);
    // The link dropped: its devices go offline (one heartbeat event each) and it leaves every
    // table. True when it was a backend's (announced, launched or brael's), whose loss breaks the core.
    bool removeLink(LinkId link);
    std::size_t linkCount() const { return m_routes.count(); }
    bool hasLink(LinkId link) const { return m_routes.has(link); }
    uint16_t peerPortOf(LinkId link) const { return m_routes.peerPortOf(link); }
    // Handles one message of the link. A payload that does not read throws (the caller logs and
    // drops it); nothing is changed by a refused message.
    void handle(LinkId link, const RtHeader& header, const json& msg) { m_reports.handle(link, header, msg); }
    // A meter message read straight from its text (rtmsg::readMeterFrame): as handle() of it.
    void handleMeters(LinkId link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries)
    {
        m_reports.handleMeters(link, header, entries);
    }
    // A connected link serves this device key now.
    bool isServed(const std::string& composeAddr) const;

    // --- meters ---
    // Which devices' meters are shown; the others are dropped on arrival and when the frame's
    // meters go out. Unset: every device's.
    void setMeterFilter(std::function<bool(const std::string& composeAddr)> shown);
    bool metersPending() const { return m_meters.pending(); }
    // Emits the newest value of every channel that reported since the last flush, inputs then
    // outputs, channels ascending, devices in address order.
    void flushMeters() { m_meters.flush(); }

    // --- the caches with their getters, and the senders ---
    const LinkCaches& caches() const { return m_caches; }
    LinkSenders& senders() { return m_senders; }

private:
    // --- state (in the order each part needs the ones before it) ---
    FileLogger& m_log;
    Events& m_events;
    LinkBounds m_bounds;
    LinkRoutes m_routes;
    LinkCaches m_caches;
    PendingMeters m_meters;
    LinkSenders m_senders;
    LinkReports m_reports;
};
