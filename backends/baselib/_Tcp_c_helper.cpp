// TCP client endpoint of the communicator.
#include "backends/baselib/_Tcp_c_helper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "backends/baselib/SocketText.h"
#include "platform/PeerCheck.h"

namespace qimo::coms {

namespace {

void fail(cerr& result, int error)
{
    result.code = -error;
    result.msg = system_message(error);
}

} // namespace

communicator::_Tcp_c_helper::_Tcp_c_impl::~_Tcp_c_impl()
{
    if (fd >= 0)
        ::close(fd);
}

communicator::_Tcp_c_helper::_Tcp_c_helper(uint16_t remotePort, const std::string& host, const std::string& bind)
    : _Icom_helper(com_index::tcp_c), m_impl(std::make_shared<_Tcp_c_impl>())
{
    m_impl->remote_port = remotePort;
    m_impl->host = host;
    m_impl->bind = bind;
}

void communicator::_Tcp_c_helper::close_socket()
{
    if (m_impl->fd >= 0)
        ::close(m_impl->fd);
    m_impl->fd = -1;
    m_impl->connected = false;
}

void communicator::_Tcp_c_helper::open(cerr& result)
{
    if (m_impl->fd >= 0)
        return;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (::inet_pton(AF_INET, m_impl->bind.c_str(), &local.sin_addr) != 1) {
        fail(result, EINVAL);
        return;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fail(result, errno);
        return;
    }
    m_impl->fd = fd;
    socklen_t len = sizeof local;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
        fail(result, errno);
        close_socket();
        return;
    }
    m_impl->local_port = ntohs(local.sin_port);
}

void communicator::_Tcp_c_helper::tcp_c(cerr& result)
{
    if (m_impl->fd < 0) {
        result = {-1, "Not Open"};
        return;
    }
    if (m_impl->connected) {
        result = {0, "Is Connect"};
        return;
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(m_impl->remote_port);
    if (::inet_pton(AF_INET, m_impl->host.c_str(), &remote.sin_addr) != 1) {
        fail(result, EINVAL);
        return;
    }
    const int rc = ::connect(m_impl->fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote);
    const int error = rc == 0 ? 0 : errno;
    if (rc > 0) {
        result = {-2, "tcp_c() logic error"};
        return;
    }
    if (error == EINPROGRESS || error == EALREADY || error == EAGAIN) {
        result = {cerr::kWouldBlock, "Connectting..."};
        return;
    }
    if (error != 0 && error != EISCONN) {
        fail(result, error);
        return;
    }
    // The link carries commands: talk only to a server of our own user. Until the server has
    // accepted, its end has no owner yet, so the check is retried on the next ticks.
    if (!m_impl->checking_peer) {
        m_impl->checking_peer = true;
        m_impl->peer_check.reset();
    }
    // The owner of exactly this connection's far end (a refused attempt may have left from
    // another port than the open's, so the ends are asked of the socket).
    const auto owner = platform::serverEndOwnerUid(m_impl->fd);
    if (owner && *owner == static_cast<uint32_t>(::geteuid())) {
        m_impl->connected = true;
        result = {0, "Is Connect"};
        return;
    }
    if (owner || m_impl->peer_check.ran()) {
        close_socket();
        result = {-EACCES, owner ? "the server runs as another user" : "the server never accepted the link"};
        return;
    }
    // A server that closed before its end could be checked: let the read step report the end
    // (only the end: bytes of an unchecked peer are never taken).
    char probe = 0;
    const ssize_t peeked = ::recv(m_impl->fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && (errno == ECONNRESET || errno == EPIPE))) {
        m_impl->connected = true;
        result = {0, "Is Connect"};
        return;
    }
    result = {cerr::kWouldBlock, "Connectting..."};
}

void communicator::_Tcp_c_helper::read(cerr& result, std::string& peer, std::string& data)
{
    peer = m_impl->host + ":" + std::to_string(m_impl->remote_port);
    if (m_impl->fd < 0) {
        result = {-1, "Not open"};
        return;
    }
    if (!m_impl->connected) {
        result = {-1, "Not Connect"};
        return;
    }
    char buf[kReadSize];
    const ssize_t n = ::recv(m_impl->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
        result = {static_cast<int>(n), ""};
        data.assign(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
        result = {cerr::kPeerClosed, "peer disconnect"};
    } else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        result = {cerr::kWouldBlock, system_message(errno)};
    } else {
        fail(result, errno);
    }
}

void communicator::_Tcp_c_helper::write(cerr& result, const std::string& destination, const std::string& data)
{
    // The data goes to the connected peer; the destination only has to be well formed.
    if (!destination_port(destination)) {
        fail(result, EINVAL);
        return;
    }
    if (m_impl->fd < 0) {
        result = {-1, "Not open"};
        return;
    }
    if (!m_impl->connected) {
        result = {-1, "Not Connect"};
        return;
    }
    const ssize_t n = ::send(m_impl->fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0)
        result = {static_cast<int>(n), ""};
    else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        result = {cerr::kWouldBlock, system_message(errno)};
    else
        fail(result, errno);
}

std::string communicator::_Tcp_c_helper::name() const
{
    return m_impl->bind + ":" + std::to_string(m_impl->local_port);
}

} // namespace qimo::coms
