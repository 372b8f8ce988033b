// Stand-in for the GUI's link server on loopback: accepts one backend, sends and collects bytes.
#include "tests/support/FakeGuiServer.h"

#include "common/RtFid.h"
#include "common/rtmsg_link.h"
#include "tests/support/PollUntil.h"
#include "tests/support/SocketIo.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The GUI reads its links continuously, so its close is a plain end of stream. Closing with
// unread bytes would make the kernel answer with a reset instead: take them first.
void closeAsTheGuiDoes(int fd)
{
    char buf[4096];
    // MSG_DONTWAIT ends the loop as soon as the queue is empty, even on the blocking client
    // socket. The bytes taken here are thrown away and do not reach m_received.
    while (::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
    ::close(fd);
}

} // namespace

namespace fakes {

// State of one numbered link, separate from the single client of acceptClient(). readLink()
// appends new bytes to both bytes and rx, then cuts whole messages out of rx into messages. model
// stays empty until a BindCfgs with a text ty2 arrives.
struct FakeGuiServer::Link {
    int fd = -1;
    bool peerClosed = false;
    std::string bytes; // everything received
    std::string rx;    // not yet cut into messages
    std::vector<nlohmann::json> messages;
    std::string model;
};

FakeGuiServer::FakeGuiServer(const std::string& address, uint16_t port) : m_port(port)
{
    // Bound only: listen() comes later.
    m_listenFd = sockio::bindTcp(address, m_port, 0, 0);
    // A port of 0 tells the test that binding failed.
    if (m_listenFd < 0)
        m_port = 0;
}

FakeGuiServer::~FakeGuiServer()
{
    closeClient();
    for (auto& l : m_links)
        if (l->fd >= 0)
            ::close(l->fd);
    stopListening();
}

// Until this is called the port is taken but connection attempts are refused, so a test can let a
// backend start before its GUI.
bool FakeGuiServer::listen(int backlog)
{
    m_listening = m_listenFd >= 0 && ::listen(m_listenFd, backlog) == 0;
    return m_listening;
}

// Closes the port for good: listen() fails afterwards because the descriptor is gone. Connections
// already accepted stay open.
void FakeGuiServer::stopListening()
{
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    m_listening = false;
}

// Waits for one connection and makes it the current client. On a timeout or a failed accept, the
// previous client and its received bytes are kept.
bool FakeGuiServer::acceptClient(std::chrono::milliseconds limit)
{
    if (m_listenFd < 0)
        return false;
    pollfd p{m_listenFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0)
        return false;
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    // The client socket is left blocking, unlike the numbered links, so readSome() polls before it
    // reads.
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    if (fd < 0)
        return false;
    // The old client is closed only now that a new one exists. Its flag and bytes are reset below,
    // so m_received belongs to one connection.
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

// False means that nothing more will come: no client, end of stream or a poll error. A timeout
// returns true, because waiting longer can still help.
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

bool FakeGuiServer::waitReceived(const std::function<bool(const std::string&)>& done, std::chrono::milliseconds limit)
{
    // readSome() serves as the waiting step, and its result tells pollUntil whether going on makes
    // sense, so a closed client need not cost the whole limit.
    return pollUntil([&] { return done(m_received); }, limit,
                     [this](std::chrono::milliseconds left) { return readSome(left); });
}

// Counts the bytes now in m_received. Those already cut out by takeMessages() no longer count.
bool FakeGuiServer::waitReceivedAtLeast(std::size_t count, std::chrono::milliseconds limit)
{
    return waitReceived([count](const std::string& r) { return r.size() >= count; }, limit);
}

bool FakeGuiServer::waitMessages(std::size_t count, std::chrono::milliseconds limit)
{
    return waitReceived(
        [count](const std::string& r) {
            // splitMessages removes what it cuts, so it works on a copy here. The messages stay in
            // m_received for takeMessages().
            std::string copy = r;
            std::vector<nlohmann::json> out;
            rtmsg::splitMessages(copy, out);
            return out.size() >= count;
        },
        limit);
}

std::vector<nlohmann::json> FakeGuiServer::takeMessages()
{
    std::vector<nlohmann::json> out;
    // An unfinished message at the end stays in m_received and is completed by later reads.
    rtmsg::splitMessages(m_received, out);
    return out;
}

bool FakeGuiServer::sendMessage(const nlohmann::json& msg)
{
    return send(rtmsg::dump(msg));
}

// Bytes not read before this call are lost, but m_received keeps what was read. Calling it without
// a client does nothing.
void FakeGuiServer::closeClient()
{
    if (m_clientFd >= 0)
        closeAsTheGuiDoes(m_clientFd);
    m_clientFd = -1;
}

// Ends only our sending direction: the client sees end of stream, while what it still sends can be
// read here.
void FakeGuiServer::closeSending()
{
    if (m_clientFd >= 0)
        ::shutdown(m_clientFd, SHUT_WR);
}

// The close is noticed only by reading, so data that arrives before it is collected in m_received
// on the way.
bool FakeGuiServer::waitClientClosed(std::chrono::milliseconds limit)
{
    return pollUntil([this] { return m_clientClosed; }, limit,
                     [this](std::chrono::milliseconds left) {
                         if (m_clientFd < 0)
                             return false;
                         // The result is ignored on purpose: it turns false just when the close is
                         // seen, which is what the condition waits for.
                         readSome(left);
                         return true;
                     });
}

// --- several links ------------------------------------------------------------------------

void FakeGuiServer::acceptLinks()
{
    // Takes from the same listening socket as acceptClient(), so a connection goes to whichever
    // runs first. A test should use one way or the other.
    while (m_listenFd >= 0) {
        // The listening socket blocks (acceptClient waits on it): look before each accept.
        pollfd p{m_listenFd, POLLIN, 0};
        // A zero timeout only looks. Without it, accept4 would block the test once no connection
        // is waiting.
        if (::poll(&p, 1, 0) <= 0)
            return;
        // Links do not block, so readLink() can try each of them in every round, whether or not
        // data came.
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        auto link = std::make_unique<Link>();
        link->fd = fd;
        m_links.push_back(std::move(link));
    }
}

void FakeGuiServer::readLink(Link& l)
{
    if (l.fd >= 0 && !l.peerClosed) {
        // rx can begin with the rest of an earlier read. Only what lies behind this mark is new
        // and is added to bytes.
        const std::size_t known = l.rx.size();
        l.peerClosed = !sockio::readAvailable(l.fd, l.rx);
        l.bytes.append(l.rx, known, std::string::npos);
    }
    std::vector<nlohmann::json> cut;
    // Also runs when nothing was read; rx then holds at most an unfinished message and nothing is
    // cut.
    rtmsg::splitMessages(l.rx, cut);
    for (auto& m : cut) {
        if (l.model.empty() && fidOf(m) == fidByte(RtFid::BindCfgs) && m.contains("ty2") && m["ty2"].is_string())
            l.model = m["ty2"].get<std::string>();
        l.messages.push_back(std::move(m));
    }
}

// One round: wait up to limit for traffic, accept, then read every link. Nothing is received on
// the numbered links between calls, so a test must keep pumping.
void FakeGuiServer::pump(std::chrono::milliseconds limit)
{
    std::vector<pollfd> fds;
    if (m_listenFd >= 0)
        fds.push_back({m_listenFd, POLLIN, 0});
    // Closed links are left out, since end of stream would make poll return at once each time.
    for (auto& l : m_links)
        if (l->fd >= 0 && !l->peerClosed)
            fds.push_back({l->fd, POLLIN, 0});
    ::poll(fds.data(), fds.size(), static_cast<int>(limit.count()));
    acceptLinks();
    for (auto& l : m_links)
        readLink(*l);
}

void FakeGuiServer::pumpFor(std::chrono::milliseconds duration)
{
    // The condition is never true, so this keeps serving the links for the whole duration, which
    // suits checks that nothing arrives.
    waitUntil([] { return false; }, duration);
}

bool FakeGuiServer::waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    return pollUntil(pred, limit, [this](std::chrono::milliseconds left) {
        // With 300 ms left, one round still waits 20 ms at most, so the condition is tested again
        // soon.
        pump(std::min(left, std::chrono::milliseconds(20)));
        return true;
    });
}

// Returns -1 until the link's BindCfgs has been read by pump(), so wait for this before using the
// number.
int FakeGuiServer::linkOf(const std::string& model) const
{
    for (std::size_t i = 0; i < m_links.size(); ++i)
        if (m_links[i]->model == model)
            return static_cast<int>(i);
    return -1;
}

// The reference points into the link, and a later pump() may add to the list. Copy it when a fixed
// state is needed.
const std::vector<nlohmann::json>& FakeGuiServer::messages(int link) const
{
    static const std::vector<nlohmann::json> g_none;
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return g_none;
    return m_links[static_cast<std::size_t>(link)]->messages;
}

std::vector<nlohmann::json> FakeGuiServer::messages(int link, int fid, const std::string& address) const
{
    std::vector<nlohmann::json> out;
    // Messages without a valid header have fid -1 and an empty address, so they match no real fid.
    for (const auto& m : messages(link))
        if (fidOf(m) == fid && (address.empty() || addressOf(m) == address))
            out.push_back(m);
    return out;
}

const std::string& FakeGuiServer::bytes(int link) const
{
    static const std::string g_none;
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return g_none;
    return m_links[static_cast<std::size_t>(link)]->bytes;
}

bool FakeGuiServer::send(int link, const std::string& text)
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return false;
    const Link& l = *m_links[static_cast<std::size_t>(link)];
    return l.fd >= 0 && sockio::sendAll(l.fd, text);
}

// Bytes not yet pumped are dropped by the close. The entry itself stays, which keeps the other
// numbers and the collected messages valid.
void FakeGuiServer::closeLink(int link)
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return;
    Link& l = *m_links[static_cast<std::size_t>(link)];
    if (l.fd >= 0)
        closeAsTheGuiDoes(l.fd);
    l.fd = -1;
}

// Tells whether pump() has seen the backend's end of stream. closeLink() on our side does not set
// it.
bool FakeGuiServer::peerClosed(int link) const
{
    if (link < 0 || static_cast<std::size_t>(link) >= m_links.size())
        return false;
    return m_links[static_cast<std::size_t>(link)]->peerClosed;
}

int FakeGuiServer::fidOf(const nlohmann::json& msg)
{
    const auto h = rtmsg::parseHeader(msg);
    return h ? h->fid : -1;
}

std::string FakeGuiServer::addressOf(const nlohmann::json& msg)
{
    const auto h = rtmsg::parseHeader(msg);
    return h ? h->composeAddr : std::string();
}

} // namespace fakes
