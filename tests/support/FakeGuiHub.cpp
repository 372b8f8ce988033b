// Stand-in for the GUI's link server that serves several backend links at once (sevra has two).
#include "tests/support/FakeGuiHub.h"

#include "common/RtFid.h"
#include "common/rtmsg_link.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SocketIo.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fakes {

// State of one backend link. pump() accepts connections and moves their bytes through here: bytes
// keeps the full stream, rx only the tail not yet cut, and messages what was cut so far. model is
// filled from the first BindCfgs with a text ty2, which lets linkOf() find the link by name.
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
    // The listening socket does not block, which is what ends the loop in accept(). Port 0
    // afterwards tells that binding failed.
    m_listenFd = sockio::bindTcp(address, m_port, SOCK_NONBLOCK, 8);
    if (m_listenFd < 0)
        m_port = 0;
}

FakeGuiHub::~FakeGuiHub()
{
    for (auto& l : m_links)
        if (l->fd >= 0)
            ::close(l->fd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

// Takes every waiting connection. A link's number is its place in m_links, in order of acceptance;
// links are not removed, so numbers stay valid.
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
    if (l.fd >= 0 && !l.peerClosed) {
        // rx may still hold an unfinished message. With 10 bytes left and 5 new ones, only the
        // part from offset 10 goes to bytes, so nothing is stored twice.
        const std::size_t known = l.rx.size();
        l.peerClosed = !sockio::readAvailable(l.fd, l.rx);
        l.bytes.append(l.rx, known, std::string::npos);
    }
    std::vector<nlohmann::json> cut;
    rtmsg::splitMessages(l.rx, cut);
    for (auto& m : cut) {
        // Only the first announcement names the link; a later one with another ty2 leaves the name
        // as it is.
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
    // A link at end of stream is left out because it is always readable, and poll would return at
    // once in every round.
    for (auto& l : m_links)
        if (l->fd >= 0 && !l->peerClosed)
            fds.push_back({l->fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
    accept();
    // Links accepted just now are read in the same round. The poll results are not needed, since
    // reading a link without data does not block.
    for (auto& l : m_links)
        read(*l);
}

void FakeGuiHub::pumpFor(std::chrono::milliseconds duration)
{
    waitUntil([] { return false; }, duration);
}

bool FakeGuiHub::waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    return pollUntil(pred, limit, [this](std::chrono::milliseconds left) {
        // Waits are cut to 20 ms, so a condition that changes without socket traffic is still
        // noticed soon.
        pump(std::min(left, std::chrono::milliseconds(20)));
        return true;
    });
}

// With two links of the same model the lower number wins. An empty model finds the first link that
// has not announced itself.
int FakeGuiHub::linkOf(const std::string& model) const
{
    for (std::size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i]->model == model)
            return static_cast<int>(i);
    return -1;
}

const std::vector<nlohmann::json>& FakeGuiHub::messages(int link) const
{
    // A static empty list keeps the returned reference valid for an unknown link number.
    static const std::vector<nlohmann::json> g_none;
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return g_none;
    return m_links[static_cast<std::size_t>(link)]->messages;
}

std::vector<nlohmann::json> FakeGuiHub::messages(int link, int fid, const std::string& address) const
{
    std::vector<nlohmann::json> out;
    // An empty address matches all addresses. A fid of -1 picks messages whose header does not
    // parse.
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
    const Link& l = *m_links[static_cast<std::size_t>(link)];
    return l.fd >= 0 && sockio::sendAll(l.fd, text);
}

void FakeGuiHub::closeLink(int link)
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return;
    Link& l = *m_links[static_cast<std::size_t>(link)];
    if (l.fd >= 0)
        ::close(l.fd);
    // The entry stays, so later links keep their numbers and the collected messages stay readable.
    // Descriptor -1 makes pump() and send() pass it by.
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
