// TCP client socket helper: a bound, non-blocking TCP socket towards one remote endpoint.
#pragma once

#include "backends/qimo/_Icom_helper.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qimo {

class _Tcp_c_helper : public _Icom_helper
{
public:
    // How long one connect call waits for the handshake before it reports -ETIMEDOUT; the
    // attempt goes on and the next connect call picks it up.
    static constexpr std::chrono::milliseconds kConnectWait{500};
    // How long a write waits for room in the send buffer without any progress before it gives up.
    static constexpr std::chrono::milliseconds kStallWait{2000};

    _Tcp_c_helper(int remotePort, std::string remoteAddress, std::string localAddress, asio::io_context& io);
    ~_Tcp_c_helper() override;

    std::string endpointText() override;
    bool isOpen() override;
    bool isConnected() override;
    void open(IoResult& result) override;
    void close() override;
    void connect(IoResult& result) override;
    void read(std::string& out, IoResult& result) override;
    void write(const std::string& data, IoResult& result) override;

    // The port the system assigned at bind time (0 before open).
    uint16_t localPort() const { return m_localPort; }
    // Owner uid of the server's end of this connection (nullopt until the server has accepted).
    std::optional<uint32_t> serverOwnerUid();

private:
    void bindKeepingPort(const asio::ip::address& local, asio::error_code& ec);
    bool waitWritable(std::chrono::milliseconds limit);
    bool waitReadable(int timeoutMs) override;
    int pollHandle() override;
    // Sends data from `sent` on; false with `result` filled when it fails or stalls.
    bool sendAll(const std::string& data, std::size_t& sent, IoResult& result);
    void closeSocket();

    std::atomic<bool> m_connected{false};
    uint16_t m_remotePort;
    std::string m_remoteAddress;
    std::string m_localAddress;
    asio::ip::tcp::socket m_socket;
    uint16_t m_localPort = 0;
    // Unsent tail of a message whose send stalled; it goes out before the next message so the
    // peer never sees a message cut in half.
    std::string m_pending;
};

} // namespace qimo
