// Stand-in for the GUI's link server on loopback: accepts one backend, sends and collects bytes.
#include "tests/support/FakeGuiServer.h"

#include "common/rtmsg_link.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SocketIo.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {

FakeGuiServer::FakeGuiServer(const std::string& address, uint16_t port)
    : m_port(port)
{
    // Bound only: listen() comes later.
    m_listenFd = sockio::bindTcp(address, m_port, 0, 0);
    if (m_listenFd < 0)
        m_port = 0;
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
    return m_clientFd >= 0 && sockio::sendAll(m_clientFd, bytes);
}

bool FakeGuiServer::readSome(std::chrono::milliseconds limit)
{
    if (m_clientFd < 0 || m_clientClosed)
        return false;
    pollfd p{m_clientFd, POLLIN, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(limit.count()));
    if (rc <= 0)
        return rc == 0;
    if (sockio::readSome(m_clientFd, m_received) != sockio::Read::Closed)
        return true;
    m_clientClosed = true;
    return false;
}

bool FakeGuiServer::waitReceived(const std::function<bool(const std::string&)>& done,
                                 std::chrono::milliseconds limit)
{
    return pollUntil([&] { return done(m_received); }, limit,
                     [this](std::chrono::milliseconds left) { return readSome(left); });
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
    return pollUntil([this] { return m_clientClosed; }, limit, [this](std::chrono::milliseconds left) {
        if (m_clientFd < 0)
            return false;
        readSome(left);
        return true;
    });
}

} // namespace fakes
