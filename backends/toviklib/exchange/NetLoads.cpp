// The device loads under way on the shared UDP ports.
#include "backends/toviklib/exchange/NetLoads.h"

#include "backends/toviklib/ln/LnFrame.h"

#include <algorithm>

namespace tovik {

// Keeps, for each port, the loads waiting for answers and two flags that hold searches and pump
// jobs to one at a time. add registers a load, route files datagrams into its inbox, takeInbox
// hands them over, and remove or forget ends the wait. The public methods take m_mutex themselves,
// so none may be called with it held. Entries are created here, by beginSearch or add; the other
// methods leave an unknown port without one.
NetLoads::PortState& NetLoads::stateOf(const qimo::PortPtr& port)
{
    auto& state = m_ports[port.get()];
    // The map key is a bare address that a later port can reuse. The weak owner then no longer
    // locks to this port, and the entry is reset; a fresh entry takes the same path.
    if (state.owner.lock() != port) {
        state = PortState{};
        state.owner = port;
    }
    return state;
}

bool NetLoads::beginSearch(const qimo::PortPtr& port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& state = stateOf(port);
    if (state.searching)
        return false;
    state.searching = true;
    return true;
}

void NetLoads::endSearch(const qimo::PortContext* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(port);
    if (it != m_ports.end())
        it->second.searching = false;
}

bool NetLoads::add(const qimo::PortPtr& port, LoadPtr load)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& state = stateOf(port);
    auto& loads = state.loads;
    loads.erase(std::remove_if(loads.begin(), loads.end(), [&](const auto& l) { return l->address == load->address; }),
                loads.end());
    loads.push_back(std::move(load));
    // Read and set under the lock that added the load, so of two concurrent adds just one is told
    // to post a pump.
    const bool pump = !state.pumping;
    state.pumping = true;
    return pump;
}

bool NetLoads::route(const qimo::PortContext* port, const std::string& ip, int senderPort, const std::string& bytes)
{
    if (senderPort != ln::kDevicePort)
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return false;
    for (const auto& load : it->second.loads) {
        if (load->ip != ip)
            continue;
        // With a cap of 1000 and 900 bytes held, a 200-byte datagram is dropped, yet a later one
        // of 50 still fits.
        if (load->m_inboxBytes + bytes.size() <= m_inboxCap) {
            load->m_inbox.push_back(bytes);
            load->m_inboxBytes += bytes.size();
        }
        return true; // a datagram past the cap is the load's too: dropped, not given to anyone else
    }
    return false;
}

std::deque<std::string> NetLoads::takeInbox(Load& load)
{
    std::deque<std::string> inbox;
    std::lock_guard<std::mutex> lock(m_mutex);
    inbox.swap(load.m_inbox);
    // The count must fall with the queue, or bytes already taken would go on using up the cap.
    load.m_inboxBytes = 0;
    return inbox;
}

std::optional<std::vector<NetLoads::LoadPtr>> NetLoads::loadsOf(const qimo::PortContext* port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return std::nullopt;
    // A copy of the list: the caller can walk it unlocked while loads are added or removed, and
    // the shared pointers keep them alive.
    return it->second.loads;
}

void NetLoads::remove(const qimo::PortContext* port, const LoadPtr& load)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return;
    auto& all = it->second.loads;
    // Matched by pointer, not by address, so ending a load that add has replaced leaves its
    // successor in place.
    all.erase(std::remove(all.begin(), all.end(), load), all.end());
}

std::optional<NetLoads::Clock::time_point> NetLoads::nextDeadline(const qimo::PortContext* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(port);
    if (it == m_ports.end())
        return std::nullopt;
    auto& state = it->second;
    if (state.loads.empty()) {
        // Cleared under the lock that found the list empty: a later add sees no pump and asks for
        // a new one.
        state.pumping = false;
        return std::nullopt;
    }
    auto earliest = Clock::time_point::max();
    for (const auto& l : state.loads)
        earliest = std::min(earliest, l->deadline);
    return earliest;
}

void NetLoads::forget(const qimo::PortContext* port)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_ports.erase(port);
}

std::size_t NetLoads::count(const qimo::PortContext* port) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_ports.find(port);
    return it == m_ports.end() ? 0 : it->second.loads.size();
}

} // namespace tovik
