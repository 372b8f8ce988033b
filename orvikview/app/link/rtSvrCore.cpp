// The backend server apart from sockets and Qt.
#include "orvikview/app/link/rtSvrCore.h"

#include <utility>

rtSvrCore::rtSvrCore(FileLogger& log, Events& events)
    : m_log(log), m_events(events), m_bounds(log), m_caches(log), m_meters(events, m_bounds, m_caches),
      m_senders(log, events, m_routes, m_caches), m_reports(log, events, m_routes, m_caches, m_bounds, m_meters)
{
}

rtSvrCore::~rtSvrCore() = default;

void rtSvrCore::addLink(LinkId id, uint16_t peerPort, bool launched)
{
    m_routes.add(id, peerPort, launched);
    if (launched)
        m_log.log(FileLogger::Info, "client={} is a backend the GUI started", __LINE__, peerPort);
    m_senders.greet(id);
}

bool rtSvrCore::removeLink(LinkId id)
{
    const LinkRoutes::Link* link = m_routes.find(id);
    if (link == nullptr)
        return false;
    const bool backend = link->isBackend();
    for (const std::string& addr : link->devices) {
        // Commands to the device are refused (and logged) until a live link reports it again.
        if (!m_routes.unserve(addr, id))
            continue; // reported here, served by another link since
        const kyv::devheader_ptr header = m_caches.deviceHeader(addr);
        std::string name;
        if (header) {
            header->stat = 0;
            name = header->name;
        }
        m_events.heartBeatTimeout(name, addr);
    }
    m_routes.remove(id);
    return backend;
}

bool rtSvrCore::isServed(const std::string& composeAddr) const
{
    if (composeAddr.empty())
        return false;
    const std::optional<LinkId> link = m_routes.deviceLink(composeAddr);
    return link && m_events.isOpen(*link);
}

void rtSvrCore::setMeterFilter(std::function<bool(const std::string& composeAddr)> shown)
{
    m_meters.setFilter(std::move(shown));
}
