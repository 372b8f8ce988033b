// Stand-in for the GUI's link server on loopback: accepts one backend, sends and collects bytes.
#include "tests/support/FakeGuiServer.h"

#include "common/rtmsg_link.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {

namespace {

int remainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

FakeGuiServer::FakeGuiServer(const std::string& address, uint16_t port)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        return;
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    socklen_t len = sizeof sa;
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_port = ntohs(sa.sin_port);
}

FakeGuiServer::~FakeGuiServer()
{
    closeClient();
    stopListening();
}

bool FakeGuiServer::listen(int backlog)
{
    return m_listenFd >= 0 && ::listen(m_listenFd, backlog) == 0;
}

void FakeGuiServer::stopListening()
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

bool FakeGuiServer::acceptClient(std::chrono::milliseconds limit)
{
    if (m_listenFd < 0)
        return false;
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    closeClient();
    m_clientFd = fd;
    m_clientPort = ntohs(peer.sin_port);
    m_clientClosed = false;
    m_received.clear();
    return true;
}

bool FakeGuiServer::send(const std::string& bytes)
{
    std::size_t sent = 0;
    while (m_clientFd >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(m_clientFd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return m_clientFd >= 0;
}

bool FakeGuiServer::readSome(std::chrono::milliseconds limit)
{
    if (m_clientFd < 0 || m_clientClosed)
        return false;
    pollfd p{m_clientFd, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (rc <= 0)
        return rc == 0;
    char buffer[65536];
    const ssize_t n = ::recv(m_clientFd, buffer, sizeof buffer, 0);
    if (n > 0) {
        m_received.append(buffer, static_cast<std::size_t>(n));
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    m_clientClosed = true;
    return false;
}

bool FakeGuiServer::waitReceived(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done(m_received)) {
        const int left = remainingMs(deadline);
        if (left == 0)
            return false;
        if (!readSome(std::chrono::milliseconds(left)))
            return done(m_received);
    }
    return true;
}

bool FakeGuiServer::waitReceivedAtLeast(std::size_t count, std::chrono::milliseconds limit)
{
    return waitReceived([count](const std::string& r) { return r.size() >= count; }, limit);
}

bool FakeGuiServer::waitMessages(std::size_t count, std::chrono::milliseconds limit)
{
    return waitReceived([count](const std::string& r) {
        std::string copy = r;
        std::vector<nlohmann::json> out;
        rtmsg::splitMessages(copy, out);
        return out.size() >= count;
    }, limit);
}

std::vector<nlohmann::json> FakeGuiServer::takeMessages()
{
    std::vector<nlohmann::json> out;
    rtmsg::splitMessages(m_received, out);
    return out;
}

bool FakeGuiServer::sendMessage(const nlohmann::json& msg)
{
    return send(rtmsg::dump(msg));
}

void FakeGuiServer::closeClient()
{
    if (m_clientFd >= 0)
        ::close(m_clientFd);
    m_clientFd = -1;
}

void FakeGuiServer::closeSending()
{
    if (m_clientFd >= 0)
        ::shutdown(m_clientFd, SHUT_WR);
}

bool FakeGuiServer::waitClientClosed(std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!m_clientClosed) {
        const int left = remainingMs(deadline);
        if (left == 0 || m_clientFd < 0)
            return m_clientClosed;
        readSome(std::chrono::milliseconds(left));
    }
    return true;
}

} // namespace fakes
