// UDP socket helper: one non-blocking UDP socket bound to a local address and port.
#include "backends/qimo/_Udp_c_helper.h"

#include <poll.h>

#include "backends/qimo/SocketClose.h"
#include "backends/qimo/SocketError.h"

#include <asio/error.hpp>
#include <asio/ip/address.hpp>

#include <cerrno>

namespace qimo {

namespace {
constexpr int kBufferBytes = 2097152;
}

_Udp_c_helper::_Udp_c_helper(uint16_t localPort, std::string localAddress, asio::io_context& io)
    : m_localPort(localPort), m_localAddress(std::move(localAddress)), m_socket(io)
{
}

_Udp_c_helper::~_Udp_c_helper()
{
    close();
    closeSocket();
}

std::string _Udp_c_helper::endpointText()
{
    return m_localAddress + ":" + std::to_string(m_localPort);
}

bool _Udp_c_helper::isOpen()
{
    return m_socket.is_open();
}

void _Udp_c_helper::open(IoResult& result)
{
    asio::error_code ec;
    const char* step = "open";
    m_socket.open(asio::ip::udp::v4(), ec);
    if (!ec) {
        step = "set_option";
        m_socket.set_option(asio::socket_base::receive_buffer_size(kBufferBytes), ec);
    }
    if (!ec)
        m_socket.set_option(asio::socket_base::send_buffer_size(kBufferBytes), ec);
    // No address reuse: Linux lets any process share a reusable UDP port, so a device port bound
    // that way would hand the units' replies to whoever binds beside it. Nothing here joins a
    // multicast group, so the port is bound alone and a second bind fails.
    // tovik's search sends to a subnet broadcast address, which Linux refuses without it.
    if (!ec)
        m_socket.set_option(asio::socket_base::broadcast(true), ec);
    if (!ec) {
        step = "bind";
        const auto local = asio::ip::make_address(m_localAddress, ec);
        if (!ec)
            m_socket.bind(asio::ip::udp::endpoint(local, m_localPort), ec);
    }
    if (!ec) {
        step = "non_blocking";
        m_socket.non_blocking(true, ec);
    }
    if (!ec) {
        const auto bound = m_socket.local_endpoint(ec);
        if (!ec)
            m_boundPort = bound.port();
    }
    if (ec) {
        SocketError::setOpenFailure(result, step, ec);
        closeSocket();
    }
}

void _Udp_c_helper::close()
{
    if (!m_socket.is_open())
        return;
    asio::error_code ec;
    // Linux refuses to shut down an unconnected datagram socket with ENOTCONN; that is fine.
    m_socket.shutdown(asio::socket_base::shutdown_both, ec);
    if (ec && ec != asio::error::not_connected)
        return;
    closeSocket();
}

void _Udp_c_helper::closeSocket()
{
    closeSocketQuietly(m_socket);
}

void _Udp_c_helper::receiveFrom(std::string& out, IoResult& result, std::string& address, uint16_t& port)
{
    if (!m_socket.is_open()) {
        SocketError::setIoFailure(result, EBADF, "");
        return;
    }
    char buffer[kReadChunk];
    asio::ip::udp::endpoint sender;
    asio::error_code ec;
    // A longer datagram arrives cut to the buffer; the rest is lost, as the device protocols allow.
    const std::size_t n = m_socket.receive_from(asio::buffer(buffer, sizeof buffer), sender, 0, ec);
    if (!ec) {
        out.assign(buffer, n);
        address = sender.address().to_string();
        port = sender.port();
        result.code = static_cast<int32_t>(n);
        return;
    }
    if (SocketError::wouldBlock(ec))
        return;
    SocketError::setIoFailure(result, ec);
}

void _Udp_c_helper::sendTo(const std::string& data, IoResult& result, const std::string& address, int port)
{
    if (!m_socket.is_open()) {
        SocketError::setIoFailure(result, EBADF, "");
        return;
    }
    if (port < 0 || port > 65535) {
        SocketError::setIoFailure(result, EINVAL, "port out of range: " + std::to_string(port));
        return;
    }
    asio::error_code ec;
    const auto target = asio::ip::make_address(address, ec);
    if (ec) {
        SocketError::setIoFailure(result, ec);
        return;
    }
    const std::size_t n =
        m_socket.send_to(asio::buffer(data), asio::ip::udp::endpoint(target, static_cast<uint16_t>(port)), 0, ec);
    if (ec) {
        SocketError::setIoFailure(result, ec);
        return;
    }
    result.code = static_cast<int32_t>(n);
}

bool _Udp_c_helper::waitReadable(int ms)
{
    if (!m_socket.is_open())
        return false;
    pollfd p{m_socket.native_handle(), POLLIN, 0};
    return ::poll(&p, 1, ms < 0 ? 0 : ms) > 0;
}

int _Udp_c_helper::pollHandle()
{
    return m_socket.is_open() ? m_socket.native_handle() : -1;
}

} // namespace qimo
