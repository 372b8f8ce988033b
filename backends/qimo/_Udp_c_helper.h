// UDP socket helper: one non-blocking UDP socket bound to a local address and port.
#pragma once

#include "backends/qimo/_Icom_helper.h"

#include <asio/io_context.hpp>
#include <asio/ip/udp.hpp>

#include <cstdint>
#include <string>

namespace qimo {

class _Udp_c_helper : public _Icom_helper
{
public:
    _Udp_c_helper(uint16_t localPort, std::string localAddress, asio::io_context& io);
    ~_Udp_c_helper() override;

    std::string endpointText() override;
    bool isOpen() override;
    void open(IoResult& result) override;
    void close() override;
    void receiveFrom(std::string& out, IoResult& result, std::string& address, uint16_t& port) override;
    void sendTo(const std::string& data, IoResult& result, const std::string& address, int port) override;
    bool waitReadable(int ms) override;
    int pollHandle() override;

    // The port actually bound (differs from the configured one only when that was 0).
    uint16_t boundPort() const { return m_boundPort; }

private:
    void closeSocket();

    uint16_t m_localPort;
    std::string m_localAddress;
    asio::ip::udp::socket m_socket;
    uint16_t m_boundPort = 0;
};

} // namespace qimo
