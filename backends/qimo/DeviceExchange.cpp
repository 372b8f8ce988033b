// Small routines every unit exchange uses: one datagram out, one in, a pause, the discovery port.
#include "backends/qimo/DeviceExchange.h"

#include "backends/qimo/PortManager.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>

namespace qimo {

namespace {

// Wraps a port's socket helper for single datagrams, next to a few timing and number routines.
// Without a context or helper, sendToDevice and receiveDatagram report -EBADF through noSocket and
// waitForDatagram returns false, so what openUdpPort returned can be passed on even when it is
// null.
IoResult noSocket()
{
    IoResult r;
    r.code = -EBADF;
    r.text = "no open port";
    return r;
}

} // namespace

bool UdpPortResult::busy() const
{
    return ctx && ctx->inUse().load() != 0;
}

IoResult sendToDevice(const PortPtr& ctx, const std::string& text, const std::string& ip, int port)
{
    if (!ctx || !ctx->helper())
        return noSocket();
    IoResult r;
    ctx->helper()->sendTo(text, r, ip, port & 0xFFFF);
    return r;
}

Datagram receiveDatagram(const PortPtr& ctx)
{
    Datagram d;
    if (!ctx || !ctx->helper()) {
        d.result = noSocket();
        return d;
    }
    uint16_t port = 0;
    ctx->helper()->receiveFrom(d.data, d.result, d.senderIp, port);
    d.senderPort = port;
    // On an error or an empty read the data is cleared, so leftover bytes are not taken for a
    // reply.
    if (d.result.code <= 0)
        d.data.clear();
    return d;
}

bool waitForDatagram(const PortPtr& ctx, int timeoutMs)
{
    if (!ctx || !ctx->helper())
        return false;
    return ctx->helper()->waitReadable(timeoutMs);
}

int remainingMs(const Stopwatch& watch)
{
    const double left = watch.limitSeconds - watch.elapsedSeconds();
    if (left <= 0)
        return 0;
    // Rounded up: 0.4 ms left gives 1, so 0 is returned only once the limit is reached.
    return static_cast<int>(std::ceil(left * 1000.0));
}

void sleepMs(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

UdpPortResult openUdpPort(const std::string& localIp, uint16_t port)
{
    UdpPortResult r;
    r.ctx = PortManager::instance().createUdp(port, localIp, r.result);
    return r;
}

std::vector<double> makeLogSpace(int count, double a, double b)
{
    std::vector<double> out;
    if (count <= 0)
        return out;
    out.reserve(static_cast<std::size_t>(count));
    // A single point would make the exponent below 0/0.
    if (count == 1) {
        out.push_back(a);
        return out;
    }
    const double ratio = b / a;
    // Equal ratios between neighbours: 3 points from 20 to 2000 give 20, 200 and 2000.
    for (int i = 0; i < count; ++i)
        out.push_back(a * std::pow(ratio, static_cast<double>(i) / (count - 1)));
    out.back() = b; // exact end point, whatever pow rounds to
    return out;
}

} // namespace qimo
