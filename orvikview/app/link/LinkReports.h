// The handling of every code a backend reports: device, stream, preset and state reports into
// the routes and caches, parameter reports into the channel caches, meters to the frame, the
// link's identification as a backend, and the events they raise.
#pragma once

#include "common/FileLogger.h"
#include "common/RtFid.h"
#include "common/RtHeader.h"
#include "common/rtmsg_json.h"
#include "common/rtmsg_params.h"
#include "orvikview/app/link/LinkBounds.h"
#include "orvikview/app/link/LinkCaches.h"
#include "orvikview/app/link/LinkEvents.h"
#include "orvikview/app/link/LinkRoutes.h"
#include "orvikview/app/link/PendingMeters.h"

#include <vector>

class LinkReports
{
public:
    using LinkId = LinkEvents::LinkId;
    using json = rtmsg::json;
    using Link = LinkRoutes::Link;

    LinkReports(FileLogger& log, LinkEvents& events, LinkRoutes& routes, LinkCaches& caches, LinkBounds& bounds,
                PendingMeters& meters)
        : m_log(log), m_events(events), m_routes(routes), m_caches(caches), m_bounds(bounds), m_meters(meters)
    {
    }
    LinkReports(const LinkReports&) = delete;
    LinkReports& operator=(const LinkReports&) = delete;

    // Handles one message of the link. A payload that does not read throws (the caller logs and
    // drops it); nothing is changed by a refused message.
    void handle(LinkId link, const RtHeader& header, const json& msg);
    // A meter message read straight from its text (rtmsg::readMeterFrame): as handle() of it.
    void handleMeters(LinkId link, const RtHeader& header, const std::vector<rtmsg::MeterEntry>& entries);

private:
    using Handler = void (LinkReports::*)(LinkId, Link&, const RtHeader&, const json&);
    struct Slot {
        RtFid code;
        Handler handler;
    };
    static const Slot g_slots[];

    // The link of an arriving message, noting what its first message tells; null when the link
    // is gone or the message's address is past its bound (logged).
    Link* arrival(LinkId id, const RtHeader& header);
    // The channel lies within the device's side and the link may report the device.
    bool admitChannelOf(Link& link, const RtHeader& header);

    // --- handlers, one per reported code (see g_slots) ---
    void onUartKeys(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onNetKeys(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onBindCfgs(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onOnline(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onPhyHeader(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onVirHeader(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onAES67Dev(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onAES67Route(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onInvokeSucc(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onInvokeTimeout(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onInvokeErr(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onHeartBeatTimeout(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onCheckTypeFailed(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onFileImportSucc(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onVoltage(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onPresetList(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onPeq(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onBypass(LinkId id, Link& link, const RtHeader& header, const json& msg);
    void onParameter(LinkId id, Link& link, const RtHeader& header, const json& msg);

    // --- state ---
    FileLogger& m_log;
    LinkEvents& m_events;
    LinkRoutes& m_routes;
    LinkCaches& m_caches;
    LinkBounds& m_bounds;
    PendingMeters& m_meters;
};
