// Which link serves each device and search key, and what the server knows of each link: its
// peer, how it showed itself a backend, what it reported and how much of that was refused.
#pragma once

#include "orvikview/app/link/LinkEvents.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

class LinkRoutes
{
public:
    using LinkId = LinkEvents::LinkId;

    // One accepted link.
    struct Link {
        uint16_t peerPort = 0;
        bool launched = false;                   // its peer is a process the GUI started
        bool announced = false;                  // sent BindCfgs
        bool streamFirst = false;                // its first message was a stream report: brael
        bool spoke = false;                      // any message handled yet
        std::set<std::string> devices;           // addresses it reported something of
        std::set<std::string> netKeys, uartKeys; // search keys it announced (LinkBounds::kMaxKeysPerLink each)
        std::list<std::string> streams;          // stream keys it reported, the least recent first
        std::unordered_map<std::string, std::list<std::string>::iterator> streamAt;
        std::size_t refusedDevices = 0;
        std::size_t refusedChannels = 0;
        std::size_t evictedStreams = 0;

        bool isBackend() const { return launched || announced || streamFirst; }
    };

    // --- links ---
    Link& add(LinkId id, uint16_t peerPort, bool launched);
    Link* find(LinkId id);
    const std::map<LinkId, Link>& links() const { return m_links; }
    std::size_t count() const { return m_links.size(); }
    bool has(LinkId id) const { return m_links.count(id) != 0; }
    uint16_t peerPortOf(LinkId id) const;
    // The link leaves with every search key it still holds; the devices it served are left to
    // the caller (unserve), so each goes offline in turn.
    void remove(LinkId id);

    // --- devices ---
    void serve(const std::string& composeAddr, LinkId id) { m_devLinks[composeAddr] = id; }
    // The link that serves the device, if any.
    std::optional<LinkId> deviceLink(const std::string& composeAddr) const;
    // The device loses its link when that is `id`; false when another link, or none, serves it.
    bool unserve(const std::string& composeAddr, LinkId id);

    // --- search keys (net: network search, else serial) ---
    void announce(const std::string& key, bool net, LinkId id) { (net ? m_netKeyLinks : m_uartKeyLinks)[key] = id; }
    std::optional<LinkId> keyLink(const std::string& key, bool net) const;

private:
    std::map<LinkId, Link> m_links;
    std::map<std::string, LinkId> m_uartKeyLinks;
    std::map<std::string, LinkId> m_netKeyLinks;
    std::unordered_map<std::string, LinkId> m_devLinks;
};
