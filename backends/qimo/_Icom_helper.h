// Socket-helper interface: the port manager and its tasks treat TCP, UDP and serial ports alike.
#pragma once

#include "backends/qimo/IoResult.h"

#include <cstdint>
#include <string>

namespace qimo {

// Every call is synchronous and returns at once on the helpers' non-blocking sockets. A helper
// is used by the tasks of its port (one at a time, on the port's worker) and by the port
// manager; it has no lock of its own. The defaults leave the result as the caller set it.
class _Icom_helper
{
public:
    virtual ~_Icom_helper();

    virtual std::string endpointText() = 0;
    virtual bool isOpen() = 0;
    virtual bool isConnected();
    virtual void open(IoResult& result) = 0;
    virtual void close() = 0;
    virtual void connect(IoResult& result);
    virtual void read(std::string& out, IoResult& result);
    virtual void write(const std::string& data, IoResult& result);
    virtual void receiveFrom(std::string& out, IoResult& result, std::string& address, uint16_t& port);
    virtual void sendTo(const std::string& data, IoResult& result, const std::string& address, int port);
    // Waits up to ms until something can be read (or the port ended), so readers bounded by time
    // need not spin; false when the time ran out. The default only waits.
    virtual bool waitReadable(int ms);
    // The descriptor to poll for reads, so a wait can watch it together with other events; -1
    // when there is none (then only waitReadable waits on it).
    virtual int pollHandle();

    // Largest read or datagram a helper hands out at once.
    static constexpr std::size_t kReadChunk = 4096;

protected:
    _Icom_helper() = default;
    _Icom_helper(const _Icom_helper&) = delete;
    _Icom_helper& operator=(const _Icom_helper&) = delete;
};

} // namespace qimo
