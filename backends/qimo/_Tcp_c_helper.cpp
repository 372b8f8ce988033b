// TCP client socket helper: a bound, non-blocking TCP socket towards one remote endpoint.
#include "backends/qimo/_Tcp_c_helper.h"

#include "backends/qimo/SocketClose.h"
#include "backends/qimo/SocketError.h"
#include "platform/PeerCheck.h"

#include <asio/error.hpp>
#include <asio/ip/address.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

namespace qimo {

namespace {

constexpr int kReceiveBufferBytes = 2097152;

// Waits until fd is ready for `events` or the limit passes; false on time-out.
bool pollFor(int fd, short events, std::chrono::milliseconds limit, int& err)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, events, 0};
        const int rc = ::poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (rc > 0) {
            err = 0;
            return true;
        }
        if (rc == 0) {
            err = ETIMEDOUT;
            return false;
        }
        if (errno != EINTR) {
            err = errno;
            return false;
        }
    }
}

} // namespace

// Linux gives a port bound as 0 back to the system when a connect attempt fails, so a retry
// would leave from another port than the one the port's key names. A port bound by number stays,
// so the free port is found on a probe socket first and then bound explicitly.
void _Tcp_c_helper::bindKeepingPort(const asio::ip::address& local, asio::error_code& ec)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        asio::ip::tcp::socket probe(m_socket.get_executor());
        probe.open(asio::ip::tcp::v4(), ec);
        if (!ec)
            probe.bind(asio::ip::tcp::endpoint(local, 0), ec);
        asio::ip::tcp::endpoint found;
        if (!ec)
            found = probe.local_endpoint(ec);
        asio::error_code ignored;
        probe.close(ignored);
        if (ec)
            return;
        m_socket.bind(found, ec);
        if (ec != asio::error::address_in_use)
            return; // bound, or a failure a retry does not mend
    }
}

_Tcp_c_helper::_Tcp_c_helper(int remotePort, std::string remoteAddress, std::string localAddress, asio::io_context& io)
    : m_remotePort(static_cast<uint16_t>(remotePort)), m_remoteAddress(std::move(remoteAddress)),
      m_localAddress(std::move(localAddress)), m_socket(io)
{
}

_Tcp_c_helper::~_Tcp_c_helper()
{
    close();
    closeSocket();
}

std::string _Tcp_c_helper::endpointText()
{
    return m_localAddress + ":" + std::to_string(m_localPort);
}

bool _Tcp_c_helper::isOpen()
{
    return m_socket.is_open();
}

bool _Tcp_c_helper::isConnected()
{
    return m_connected.load();
}

void _Tcp_c_helper::open(IoResult& result)
{
    asio::error_code ec;
    const char* step = "open";
    m_socket.open(asio::ip::tcp::v4(), ec);
    if (!ec) {
        step = "set_option";
        m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
    }
    if (!ec)
        m_socket.set_option(asio::socket_base::receive_buffer_size(kReceiveBufferBytes), ec);
    if (!ec) {
        step = "bind";
        asio::ip::address local = asio::ip::address_v4::any();
        if (!m_localAddress.empty())
            local = asio::ip::make_address(m_localAddress, ec);
        if (!ec)
            bindKeepingPort(local, ec);
    }
    // Without a local address the socket stays blocking: read waits for data, write for room.
    if (!ec && !m_localAddress.empty()) {
        step = "non_blocking";
        m_socket.non_blocking(true, ec);
    }
    if (!ec) {
        const auto local = m_socket.local_endpoint(ec);
        if (!ec)
            m_localPort = local.port();
        else
            step = "bind";
    }
    if (ec) {
        SocketError::setOpenFailure(result, step, ec);
        closeSocket();
    }
}

void _Tcp_c_helper::close()
{
    if (!m_socket.is_open())
        return;
    asio::error_code ec;
    // A socket that never connected refuses the shutdown and stays open until destruction.
    m_socket.shutdown(asio::socket_base::shutdown_both, ec);
    if (ec)
        return;
    closeSocket();
}

void _Tcp_c_helper::closeSocket()
{
    m_connected = false;
    m_pending.clear();
    closeSocketQuietly(m_socket);
}

void _Tcp_c_helper::connect(IoResult& result)
{
    if (m_connected)
        return;
    if (!m_socket.is_open()) {
        SocketError::setIoFailure(result, EBADF, "");
        return;
    }
    asio::error_code ec;
    const auto address = asio::ip::make_address(m_remoteAddress, ec);
    if (ec) {
        SocketError::setIoFailure(result, ec);
        return;
    }
    const asio::ip::tcp::endpoint remote(address, m_remotePort);
    const auto local = m_socket.local_endpoint(ec);
    if (!ec && local == remote) {
        // TCP would open a connection to itself; nobody listens there.
        SocketError::setIoFailure(result, ECONNREFUSED, "connect: remote endpoint is the socket itself");
        return;
    }

    // The connect never blocks without a limit, so the callers' own time-outs can fire.
    const int fd = m_socket.native_handle();
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        SocketError::setIoFailure(result, errno, "");
        return;
    }
    int err = 0;
    if (::connect(fd, remote.data(), static_cast<socklen_t>(remote.size())) != 0)
        err = errno;
    // Linux answers the first call after a failed attempt with ECONNABORTED and resets the
    // socket; the next call starts a fresh attempt.
    if (err == ECONNABORTED) {
        err = 0;
        if (::connect(fd, remote.data(), static_cast<socklen_t>(remote.size())) != 0)
            err = errno;
    }
    if (err == EINPROGRESS || err == EALREADY || err == EINTR) {
        if (pollFor(fd, POLLOUT, kConnectWait, err)) {
            socklen_t len = sizeof(err);
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
                err = errno;
        }
    }
    if (err == EISCONN)
        err = 0;
    ::fcntl(fd, F_SETFL, flags);

    if (err != 0) {
        m_connected = false;
        SocketError::setIoFailure(result, err, "");
        return;
    }
    m_connected = true;
}

void _Tcp_c_helper::read(std::string& out, IoResult& result)
{
    if (!m_socket.is_open()) {
        SocketError::setIoFailure(result, EBADF, "");
        return;
    }
    char buffer[kReadChunk];
    asio::error_code ec;
    const std::size_t n = m_socket.receive(asio::buffer(buffer, sizeof buffer), 0, ec);
    if (!ec) {
        out.assign(buffer, n);
        result.code = static_cast<int32_t>(n);
        return;
    }
    if (SocketError::wouldBlock(ec))
        return;
    if (ec == asio::error::eof) {
        result.code = IoResult::kEndOfStream;
        result.text = ec.message();
        return;
    }
    SocketError::setIoFailure(result, ec);
}

bool _Tcp_c_helper::waitReadable(int timeoutMs)
{
    if (!m_socket.is_open())
        return false;
    int err = 0;
    return pollFor(m_socket.native_handle(), POLLIN, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs), err);
}

int _Tcp_c_helper::pollHandle()
{
    return m_socket.is_open() ? m_socket.native_handle() : -1;
}

bool _Tcp_c_helper::waitWritable(std::chrono::milliseconds limit)
{
    int err = 0;
    return pollFor(m_socket.native_handle(), POLLOUT, limit, err);
}

bool _Tcp_c_helper::sendAll(const std::string& data, std::size_t& sent, IoResult& result)
{
    while (sent < data.size()) {
        asio::error_code ec;
        const std::size_t n = m_socket.send(asio::buffer(data.data() + sent, data.size() - sent), MSG_NOSIGNAL, ec);
        if (!ec) {
            sent += n;
            continue;
        }
        if (SocketError::wouldBlock(ec)) {
            if (waitWritable(kStallWait))
                continue;
            SocketError::setIoFailure(result, EAGAIN, "");
            return false;
        }
        SocketError::setIoFailure(result, ec);
        return false;
    }
    return true;
}

void _Tcp_c_helper::write(const std::string& data, IoResult& result)
{
    if (!m_socket.is_open()) {
        SocketError::setIoFailure(result, EBADF, "");
        return;
    }
    if (!m_pending.empty()) {
        std::size_t sent = 0;
        const bool done = sendAll(m_pending, sent, result);
        m_pending.erase(0, sent);
        if (!done) {
            if (result.code != -EAGAIN)
                m_pending.clear(); // the stream is broken anyway
            else
                result.text = "earlier message still pending: " + result.text;
            return;
        }
    }
    std::size_t sent = 0;
    if (!sendAll(data, sent, result)) {
        if (result.code == -EAGAIN && sent > 0) {
            m_pending = data.substr(sent);
            result.text += "; " + std::to_string(m_pending.size()) + " bytes kept for the next write";
        }
        return;
    }
    result.code = static_cast<int32_t>(sent);
}

std::optional<uint32_t> _Tcp_c_helper::serverOwnerUid()
{
    if (!m_socket.is_open())
        return std::nullopt;
    return platform::serverEndOwnerUid(m_socket.native_handle());
}

} // namespace qimo
