// The device loads under way on the shared UDP ports: each waits beside the port's other jobs for
// its device's answer, which reaches it through whichever job drains the socket.
#pragma once

#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortContext.h"
#include "backends/toviklib/exchange/LnClock.h"
#include "backends/toviklib/image/PresetParas.h"
#include "backends/toviklib/image/ProbeProgress.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tovik {

// Thread-safe; keyed by port, and a new port at the address of one that is gone starts with
// nothing of the old one's.
class NetLoads
{
public:
    using Clock = LnClock::Clock;

    // One load: the scene read went out, the answer comes in datagram by datagram.
    struct Load {
        std::string address;
        std::string ip;
        std::string id;
        std::string name;
        uint8_t preset = 0;
        qimo::DeviceTable::DevicePtr device;
        std::shared_ptr<ln::PresetParas> image;
        ln::ProbeProgress progress;
        Clock::time_point start;
        Clock::time_point deadline;
        bool keepPort = false;

        explicit Load(const std::string& deviceId) : progress(deviceId) {}

    private:
        friend class NetLoads;
        std::deque<std::string> m_inbox; // routed, not yet fed
        std::size_t m_inboxBytes = 0;
    };
    using LoadPtr = std::shared_ptr<Load>;

    // A load keeps at most this many routed bytes; more of its device's datagrams are dropped.
    explicit NetLoads(std::size_t inboxCap) : m_inboxCap(inboxCap) {}

    // --- searches ---
    // False when a search runs on the port already.
    bool beginSearch(const qimo::PortPtr& port);
    void endSearch(const qimo::PortContext* port);

    // --- loads ---
    // Adds the load (in place of one of the same device: a recall during a load); true when no
    // pump runs on the port, so the caller posts one.
    bool add(const qimo::PortPtr& port, LoadPtr load);
    // A datagram of a loading device (its address, port 10086) goes to that load; false for any other.
    bool route(const qimo::PortContext* port, const std::string& ip, int senderPort, const std::string& bytes);
    // The datagrams routed to the load since the last call, oldest first.
    std::deque<std::string> takeInbox(Load& load);
    // The port's loads; nullopt when the port has no entry (the pump ends).
    std::optional<std::vector<LoadPtr>> loadsOf(const qimo::PortContext* port) const;
    void remove(const qimo::PortContext* port, const LoadPtr& load);
    // The earliest deadline of the port's loads; nullopt (and the pump marked ended) when none is left.
    std::optional<Clock::time_point> nextDeadline(const qimo::PortContext* port);
    // Drops everything of the port (it stopped or was removed).
    void forget(const qimo::PortContext* port);
    std::size_t count(const qimo::PortContext* port) const;

private:
    struct PortState {
        std::weak_ptr<qimo::PortContext> owner;
        std::vector<LoadPtr> loads;
        bool pumping = false; // a pump job is queued or running
        bool searching = false;
    };

    // The port's entry (the caller holds m_mutex).
    PortState& stateOf(const qimo::PortPtr& port);

    const std::size_t m_inboxCap;
    mutable std::mutex m_mutex;
    std::map<const qimo::PortContext*, PortState> m_ports;
};

} // namespace tovik
