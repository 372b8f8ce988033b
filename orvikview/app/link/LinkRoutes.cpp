// Which link serves each device and search key, and what the server knows of each link.
#include "orvikview/app/link/LinkRoutes.h"

#include <iterator>

LinkRoutes::Link& LinkRoutes::add(LinkId id, uint16_t peerPort, bool launched)
{
    // An id already in the map keeps its entry and the rest of its fields; only these two are
    // overwritten.
    Link& link = m_links[id];
    link.peerPort = peerPort;
    link.launched = launched;
    return link;
}

LinkRoutes::Link* LinkRoutes::find(LinkId id)
{
    auto it = m_links.find(id);
    return it == m_links.end() ? nullptr : &it->second;
}

uint16_t LinkRoutes::peerPortOf(LinkId id) const
{
    auto it = m_links.find(id);
    // Port 0 stands for an unknown link, so log lines can still be written after it is gone.
    return it == m_links.end() ? 0 : it->second.peerPort;
}

void LinkRoutes::remove(LinkId id)
{
    // A link may hold keys of both kinds. A key that another link has announced since carries that
    // link's id and stays; erase() returns the next position, so the loop must not step again.
    for (auto* keys : {&m_uartKeyLinks, &m_netKeyLinks}) {
        for (auto k = keys->begin(); k != keys->end();)
            k = k->second == id ? keys->erase(k) : std::next(k);
    }
    m_links.erase(id);
}

std::optional<LinkRoutes::LinkId> LinkRoutes::deviceLink(const std::string& composeAddr) const
{
    auto it = m_devLinks.find(composeAddr);
    if (it == m_devLinks.end())
        return std::nullopt;
    return it->second;
}

bool LinkRoutes::unserve(const std::string& composeAddr, LinkId id)
{
    auto served = m_devLinks.find(composeAddr);
    // Comparing the id keeps a departing link from taking away a device that serve() has since
    // given to another one.
    if (served == m_devLinks.end() || served->second != id)
        return false;
    m_devLinks.erase(served);
    return true;
}

std::optional<LinkRoutes::LinkId> LinkRoutes::keyLink(const std::string& key, bool net) const
{
    const std::map<std::string, LinkId>& keys = net ? m_netKeyLinks : m_uartKeyLinks;
    auto it = keys.find(key);
    if (it == keys.end())
        return std::nullopt;
    return it->second;
}
