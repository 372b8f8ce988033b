// Small routines every unit exchange uses: one datagram out, one in, a pause, the discovery port.
#pragma once

#include "backends/qimo/IoResult.h"
#include "backends/qimo/PortContext.h"
#include "backends/qimo/Stopwatch.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qimo {

// One received datagram (empty data and code 0 when nothing was waiting).
struct Datagram {
    int32_t senderPort = 0;
    std::string senderIp;
    std::string data;
    IoResult result;
};

struct UdpPortResult {
    PortPtr ctx;
    IoResult result;

    // The port's busy flag: a discovery handler starts no new search while it is set.
    bool busy() const;
};

// Sends the text as one datagram through the context's socket (port taken as its low 16 bits).
// A missing context or socket gives a negative result, never a crash.
IoResult sendToDevice(const PortPtr& ctx, const std::string& text, const std::string& ip, int port);

// One non-blocking receive on the context's socket.
Datagram receiveDatagram(const PortPtr& ctx);

// A wait reads at most this many queued datagrams before it looks at its deadline again, so a
// flood from another sender can neither hold a wait past its deadline nor starve the reply.
constexpr int kDrainPerWake = 256;

// Blocks until a datagram is waiting on the context's socket or timeoutMs has passed (0: only
// looks); false without a socket.
bool waitForDatagram(const PortPtr& ctx, int timeoutMs);

// Whole milliseconds left on the stopwatch, rounded up; 0 once it has expired.
int remainingMs(const Stopwatch& watch);

// Sleeps on the steady clock; 0 or less returns at once.
void sleepMs(int ms);

// The UDP port of the local address (reused when already open).
UdpPortResult openUdpPort(const std::string& localIp, uint16_t port);
inline UdpPortResult createUdpPort(const std::string& localIp, uint16_t port)
{
    return openUdpPort(localIp, port);
}

// count values from a to b, evenly spaced on a log scale (count 1 gives {a}).
std::vector<double> makeLogSpace(int count, double a, double b);

} // namespace qimo
