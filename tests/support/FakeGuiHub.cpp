// Stand-in for the GUI's link server that serves several backend links at once (sevra has two).
#include "tests/support/FakeGuiHub.h"

#include "common/RtFid.h"
#include "common/rtmsg_link.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace fakes {

struct FakeGuiHub::Link {
    int fd = -1;
    bool peerClosed = false;
    std::string bytes;  // everything received
    std::string rx;     // not yet cut into messages
    std::vector<nlohmann::json> messages;
    std::string model;
};

FakeGuiHub::FakeGuiHub(const std::string& address)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        return;
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    socklen_t len = sizeof sa;
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1 ||
        ::bind(m_listenFd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_listenFd, 8) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_port = ntohs(sa.sin_port);
}

FakeGuiHub::~FakeGuiHub()
{
    for (auto& l : m_links)
        if (l->fd >= 0)
            ::close(l->fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

void FakeGuiHub::accept()
{
    while (m_listenFd >= 0) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        auto link = std::make_unique<Link>();
        link->fd = fd;
        m_links.push_back(std::move(link));
    }
}

void FakeGuiHub::read(Link& l)
{
    char buffer[65536];
    while (l.fd >= 0 && !l.peerClosed) {
        const ssize_t n = ::recv(l.fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            l.bytes.append(buffer, static_cast<std::size_t>(n));
            l.rx.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        l.peerClosed = true;
    }
    std::vector<nlohmann::json> cut;
    rtmsg::splitMessages(l.rx, cut);
    for (auto& m : cut) {
        if (l.model.empty() && fidOf(m) == fidByte(RtFid::BindCfgs) && m.contains("ty2") && m["ty2"].is_string())
            l.model = m["ty2"].get<std::string>();
        l.messages.push_back(std::move(m));
    }
}

void FakeGuiHub::pump(std::chrono::milliseconds limit)
{
    std::vector<pollfd> fds;
    if (m_listenFd >= 0)
        fds.push_back({m_listenFd, POLLIN, 0});
    for (auto& l : m_links)
        if (l->fd >= 0 && !l->peerClosed)
            fds.push_back({l->fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
    accept();
    for (auto& l : m_links)
        read(*l);
}

void FakeGuiHub::pumpFor(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

bool FakeGuiHub::waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return pred();
        pump(std::min(left, std::chrono::milliseconds(20)));
    }
    return true;
}

int FakeGuiHub::linkOf(const std::string& model) const
{
    for (std::size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i]->model == model)
            return static_cast<int>(i);
    return -1;
}

const std::vector<nlohmann::json>& FakeGuiHub::messages(int link) const
{
    static const std::vector<nlohmann::json> g_none;
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return g_none;
    return m_links[static_cast<std::size_t>(link)]->messages;
}

std::vector<nlohmann::json> FakeGuiHub::messages(int link, int fid, const std::string& address) const
{
    std::vector<nlohmann::json> out;
    for (const auto& m : messages(link))
        if (fidOf(m) == fid && (address.empty() || addressOf(m) == address))
            out.push_back(m);
    return out;
}

const std::string& FakeGuiHub::bytes(int link) const
{
    static const std::string g_none;
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return g_none;
    return m_links[static_cast<std::size_t>(link)]->bytes;
}

bool FakeGuiHub::send(int link, const std::string& text)
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return false;
    Link& l = *m_links[static_cast<std::size_t>(link)];
    std::size_t sent = 0;
    while (l.fd >= 0 && sent < text.size()) {
        const ssize_t n = ::send(l.fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{l.fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return l.fd >= 0;
}

void FakeGuiHub::closeLink(int link)
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return;
    Link& l = *m_links[static_cast<std::size_t>(link)];
    if (l.fd >= 0)
        ::close(l.fd);
    l.fd = -1;
}

bool FakeGuiHub::peerClosed(int link) const
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return false;
    return m_links[static_cast<std::size_t>(link)]->peerClosed;
}

int FakeGuiHub::fidOf(const nlohmann::json& msg)
{
    const auto h = rtmsg::parseHeader(msg);
    return h ? h->fid : -1;
}

std::string FakeGuiHub::addressOf(const nlohmann::json& msg)
{
    const auto h = rtmsg::parseHeader(msg);
    return h ? h->composeAddr : std::string();
}

} // namespace fakes
