// The sockets and thread of a fake unit on loopback: what every fake unit shares, whatever its protocol.
#include "tests/support/LoopbackTransport.h"

#include "tests/support/SocketIo.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace fakes {

using Clock = std::chrono::steady_clock;

// Runs the network side of a fake unit: one thread polls the sockets, turns datagrams and framed
// TCP messages into requests, and sends the replies when they fall due. A request goes from
// handleUdp or readTcp to handleRequest, which records it and picks its rule, then to schedule,
// which queues Pending entries for flushDue to send. The rules and the record are shared with the
// test's own threads under m_mutex, while connections and queue belong to the polling thread as
// long as it runs. The thread has to end before the descriptors it uses are closed.
struct LoopbackTransport::Pending {
    Clock::time_point due;
    UnitTransport transport;
    // Borrowed, not owned. For UDP it is the bound socket whose address and port the peer sees as
    // the sender, for TCP the connection itself.
    int fd;
    // Only UDP sends use the address; a TCP reply goes wherever fd is connected.
    std::string toIp;
    uint16_t toPort;
    std::string bytes;
};

struct LoopbackTransport::Conn {
    // Becomes -1 when readTcp closes the socket, which marks the entry for removal at the end of
    // the poll round.
    int fd = -1;
    uint16_t port = 0; // the unit's listening port it came in on
    std::string peerIp;
    uint16_t peerPort = 0;
    // Bytes received but not yet cut into messages; a partial message waits here for the next
    // read.
    std::string buffer;
};

LoopbackTransport::TcpFraming LoopbackTransport::lengthPrefixed()
{
    TcpFraming f;
    f.next = [](std::string& buffer) -> std::optional<std::string> {
        if (buffer.size() < 4)
            return std::nullopt;
        uint32_t len = 0;
        // The unsigned char cast keeps bytes from 0x80 up from being sign-extended into the higher
        // bits. The bytes 2C 01 00 00 give 44 + 1 * 256 = 300.
        for (int i = 0; i < 4; ++i)
            len |= static_cast<uint32_t>(static_cast<unsigned char>(buffer[i])) << (8 * i);
        // The swap empties the buffer, so the caller's next call finds nothing and its loop ends.
        // The check also bounds len, so 4 + len below cannot wrap.
        if (len > (1u << 20)) {
            std::string all;
            all.swap(buffer);
            return all;
        }
        // With a length of 5 and 7 bytes buffered, 9 are needed, so the prefix stays in place
        // until the rest has come. A length of 0 is a whole message with an empty text.
        if (buffer.size() < 4 + len)
            return std::nullopt;
        std::string text = buffer.substr(4, len);
        buffer.erase(0, 4 + len);
        return text;
    };
    f.frame = [](const std::string& text) {
        std::string p(4, '\0');
        for (int i = 0; i < 4; ++i)
            p[i] = static_cast<char>((text.size() >> (8 * i)) & 255);
        return p + text;
    };
    return f;
}

LoopbackTransport::LoopbackTransport(Options options) : m_options(std::move(options))
{
    // Callers build the message, errno text included, before this runs, so the closes here cannot
    // change the error that is reported.
    const auto fail = [this](const std::string& what) {
        // The constructor throws before the destructor can run: close what is open so far.
        for (auto& [fd, port] : m_udp)
            ::close(fd);
        for (auto& [fd, port] : m_listen)
            ::close(fd);
        for (int fd : {m_claimFd, m_otherFd, m_wakeFd})
            if (fd >= 0)
                ::close(fd);
        throw std::runtime_error(m_options.owner + ": " + what);
    };
    const auto& udp = m_options.udpPorts;
    if (m_options.ip.empty()) {
        const int claim = sockio::claimLoopback(m_ip, {}, SOCK_NONBLOCK);
        if (claim < 0)
            fail("no free loopback address");
        // The claim's own port is served where the unit has one there.
        if (std::find(udp.begin(), udp.end(), sockio::kClaimPort) != udp.end())
            m_udp[claim] = sockio::kClaimPort;
        else
            m_claimFd = claim;
    } else {
        m_ip = m_options.ip;
    }
    // Claimed even when the unit's own address was given, because any rule may ask for a reply
    // from elsewhere.
    m_otherFd = sockio::claimLoopback(m_otherIp, {}, SOCK_NONBLOCK);
    if (m_otherFd < 0)
        fail("no free loopback address");

    for (uint16_t port : udp) {
        // The claim already holds this port on m_ip and was entered in m_udp above.
        if (m_options.ip.empty() && port == sockio::kClaimPort)
            continue;
        const int fd = sockio::bindUdp(m_ip, port, SOCK_NONBLOCK);
        if (fd < 0)
            fail(fmt::format("bind {}:{} failed: {}", m_ip, port, std::strerror(errno)));
        m_udp[fd] = port;
    }
    for (uint16_t port : m_options.tcpPorts) {
        // Keeps the number asked for, for the error text; m_listen records what port holds after
        // the call.
        const uint16_t wanted = port;
        const int fd = sockio::bindTcp(m_ip, port, SOCK_NONBLOCK, 8);
        if (fd < 0)
            fail(fmt::format("TCP listen {}:{} failed: {}", m_ip, wanted, std::strerror(errno)));
        m_listen[fd] = port;
    }
    // The counter starts at 0, so the descriptor is not readable until stop writes to it.
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0)
        fail(std::string("eventfd failed: ") + std::strerror(errno));
}

LoopbackTransport::~LoopbackTransport()
{
    // The thread must be gone first, as it polls and sends on the descriptors closed below.
    stop();
    for (auto& [fd, port] : m_udp)
        ::close(fd);
    for (auto& [fd, port] : m_listen)
        ::close(fd);
    for (auto& c : m_conns)
        if (c->fd >= 0)
            ::close(c->fd);
    for (int fd : {m_claimFd, m_otherFd, m_wakeFd})
        if (fd >= 0)
            ::close(fd);
}

void LoopbackTransport::start(Handler handler)
{
    // m_stop stays true once the thread has ended, so a start after a stop throws as well. A stop
    // before the first start changes nothing.
    if (m_thread.joinable() || m_stop)
        throw std::logic_error(m_options.owner + ": started twice");
    m_handler = std::move(handler);
    m_thread = std::thread([this] { run(); });
}

// Must not be called from the handler, since a thread cannot join itself. Replies not yet due when
// the thread ends are not sent.
void LoopbackTransport::stop()
{
    if (!m_thread.joinable())
        return;
    // An eventfd takes an 8-byte integer and becomes readable. The thread then sets m_stop itself,
    // so the flag needs no lock.
    uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    m_thread.join();
}

// --- rules and records -------------------------------------------------------------------------

void LoopbackTransport::setRule(const std::string& ops, ReplyRule rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Replaces the whole rule for these ops, its remaining uses included.
    m_rules[ops] = std::move(rule);
}

// Until a new rule is set, requests are handled by a default-constructed ReplyRule.
void LoopbackTransport::clearRules()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

// Returns a copy made under the lock, so the caller can go through it while the thread records
// more.
std::vector<UnitRequest> LoopbackTransport::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<UnitRequest> LoopbackTransport::requests(const std::string& ops) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<UnitRequest> out;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
                 [&](const UnitRequest& r) { return r.ops == ops; });
    return out;
}

std::size_t LoopbackTransport::count(const std::string& ops) const
{
    return requests(ops).size();
}

void LoopbackTransport::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

// pred runs with m_mutex held, so it must not call requests, count or setRule, which lock the same
// mutex. It is tested once before any waiting, so a record that already fits returns at once.
bool LoopbackTransport::waitFor(const std::function<bool(const std::vector<UnitRequest>&)>& pred,
                                std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_recorded.wait_for(lock, timeout, [&] { return pred(m_requests); });
}

// Holds for n or more, so extra requests do no harm and an n of 0 is true at once.
bool LoopbackTransport::waitForCount(const std::string& ops, std::size_t n, std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&](const std::vector<UnitRequest>& all) {
            return static_cast<std::size_t>(
                       std::count_if(all.begin(), all.end(), [&](const UnitRequest& r) { return r.ops == ops; })) >= n;
        },
        timeout);
}

// --- the thread --------------------------------------------------------------------------------

void LoopbackTransport::run()
{
    while (!m_stop) {
        // Built anew each round, because connections come and go. Listening sockets stand before
        // connections, so a round accepts before it closes, and a new connection cannot get the
        // number of one closed in the same round.
        std::vector<pollfd> fds;
        fds.push_back({m_wakeFd, POLLIN, 0});
        for (auto& [fd, port] : m_udp)
            fds.push_back({fd, POLLIN, 0});
        for (auto& [fd, port] : m_listen)
            fds.push_back({fd, POLLIN, 0});
        for (auto& c : m_conns)
            if (c->fd >= 0)
                fds.push_back({c->fd, POLLIN, 0});

        int timeoutMs = 20;
        if (!m_pending.empty()) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                         [](const auto& a, const auto& b) { return a->due < b->due; });
            // Cut to whole milliseconds and held between 0 and 20: a reply due in 7.9 ms gives 7,
            // an overdue one 0, one due in 300 ms gives 20. Waking early does no harm, as flushDue
            // checks the time again.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>((*next)->due - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 20));
        }
        ::poll(fds.data(), fds.size(), timeoutMs);

        for (const auto& p : fds) {
            // A hang-up or error counts as well, so that readTcp gets to notice a lost connection.
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (p.fd == m_wakeFd) {
                // The rest of this round still runs; the loop ends at its next check.
                m_stop = true;
            } else if (auto l = m_listen.find(p.fd); l != m_listen.end()) {
                acceptTcp(l->first, l->second);
            } else if (auto u = m_udp.find(p.fd); u != m_udp.end()) {
                handleUdp(u->first, u->second);
            } else {
                for (auto& c : m_conns)
                    if (c->fd == p.fd)
                        readTcp(*c);
            }
        }
        // Done only after the loop above, because readTcp is called while m_conns is being
        // iterated and may only mark an entry.
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto& c) { return c->fd < 0; }),
                      m_conns.end());
        flushDue();
    }
}

void LoopbackTransport::handleUdp(int fd, uint16_t port)
{
    // Drains the nonblocking socket. An empty datagram gives n = 0 and still counts as a request.
    for (;;) {
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut
        // short.
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        handleRequest(UnitTransport::Udp, port, fd, sockio::ipText(from), ntohs(from.sin_port),
                      std::string(buf, static_cast<std::size_t>(n)));
    }
}

void LoopbackTransport::acceptTcp(int listenFd, uint16_t port)
{
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // On Linux an accepted socket does not inherit the listener's nonblocking flag, so it is
        // asked for here.
        int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Otherwise the kernel may hold back small writes and merge the parts that a rule wants
        // sent apart.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->port = port;
        c->peerIp = sockio::ipText(from);
        c->peerPort = ntohs(from.sin_port);
        m_conns.push_back(std::move(c));
    }
}

void LoopbackTransport::readTcp(Conn& c)
{
    // The result is only acted on below, so messages that came in before the close are still
    // recorded.
    const bool closed = !sockio::readAvailable(c.fd, c.buffer);
    // next must shorten the buffer whenever it returns a message, or this loop would not end.
    while (auto text = m_options.framing.next(c.buffer))
        handleRequest(UnitTransport::Tcp, c.port, c.fd, c.peerIp, c.peerPort, *text);
    if (closed) {
        const int fd = c.fd;
        // The kernel may give the same number to a later connection, which would then receive
        // replies meant for this one.
        m_pending.erase(
            std::remove_if(m_pending.begin(), m_pending.end(),
                           [fd](const auto& p) { return p->transport == UnitTransport::Tcp && p->fd == fd; }),
            m_pending.end());
        ::close(c.fd);
        c.fd = -1;
    }
}

void LoopbackTransport::handleRequest(UnitTransport transport, uint16_t port, int replyFd, const std::string& toIp,
                                      uint16_t toPort, const std::string& bytes)
{
    UnitRequest r;
    r.transport = transport;
    r.port = port;
    r.fromIp = toIp;
    r.fromPort = toPort;
    r.bytes = bytes;
    r.at = Clock::now();
    // Comes before the rule lookup, because accept fills in the ops the lookup uses. It runs
    // without m_mutex, so a slow handler does not block the test's threads.
    const bool served = m_handler.accept ? m_handler.accept(r) : true;

    ReplyRule rule;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
        auto it = m_rules.find(r.ops);
        if (it == m_rules.end())
            it = m_rules.find("");
        if (it != m_rules.end()) {
            // Copied, because the entry may be erased just below. A rule with uses 2 covers two
            // requests (2 to 1, then 1 to 0 and gone); one set with 0 does not run out. A request
            // that is not served uses up a count too.
            rule = it->second;
            if (it->second.uses > 0 && --it->second.uses == 0)
                m_rules.erase(it);
        }
    }
    m_recorded.notify_all();

    if (!served)
        return;

    std::vector<std::string> replies;
    switch (rule.mode) {
        case ReplyRule::Mode::Silent: return;
        case ReplyRule::Mode::Garbage: replies.push_back(rule.garbage); break;
        case ReplyRule::Mode::Custom: replies = rule.texts; break;
        case ReplyRule::Mode::Answer:
            if (m_handler.answer)
                replies = m_handler.answer(r);
            // Returning here also drops the rule's otherFirst and ownAddressFirst datagrams,
            // whereas an empty Custom list still sends them.
            if (replies.empty())
                return;
            break;
    }
    schedule(transport, replyFd, toIp, toPort, replies, rule);
}

void LoopbackTransport::schedule(UnitTransport transport, int fd, const std::string& toIp, uint16_t toPort,
                                 const std::vector<std::string>& replies, const ReplyRule& rule)
{
    // due moves on by one gap after each queued piece. With delayMs 100, gapMs 10, an otherFirst
    // datagram and one UDP reply in 3 parts, the pieces fall due at 100, 110, 120 and 130 ms.
    auto due = Clock::now() + std::chrono::milliseconds(rule.delayMs);
    const auto gap = std::chrono::milliseconds(rule.gapMs);
    if (!rule.otherFirst.empty() && transport == UnitTransport::Udp) {
        m_pending.push_back(
            std::make_unique<Pending>(Pending{due, transport, m_otherFd, toIp, toPort, rule.otherFirst}));
        due += gap;
    }
    if (transport == UnitTransport::Udp) {
        for (const auto& [fromPort, bytes] : rule.ownAddressFirst) {
            // A fromPort of 0, or one the unit does not serve, leaves the socket the request came
            // in on.
            int from = fd;
            for (const auto& [udpFd, udpPort] : m_udp)
                if (fromPort != 0 && udpPort == fromPort)
                    from = udpFd;
            m_pending.push_back(std::make_unique<Pending>(Pending{due, transport, from, toIp, toPort, bytes}));
            due += gap;
        }
    }
    const int udpFd = rule.fromOtherAddress ? m_otherFd : fd;
    for (const auto& text : replies) {
        // Framed before it is split, so a part may end inside the length prefix.
        std::string bytes = transport == UnitTransport::Tcp ? m_options.framing.frame(text) : text;
        const int parts = std::max(1, rule.splitParts);
        // Rounded up, so 10 bytes in 3 parts go out as 4, 4 and 2. It can give fewer parts than
        // asked: 5 bytes in 4 parts make 2, 2 and 1. An empty UDP reply has no parts and sends
        // nothing.
        const std::size_t step = (bytes.size() + parts - 1) / parts;
        for (std::size_t off = 0; off < bytes.size(); off += step) {
            m_pending.push_back(std::make_unique<Pending>(Pending{
                due, transport, transport == UnitTransport::Tcp ? fd : udpFd, toIp, toPort, bytes.substr(off, step)}));
            due += gap;
        }
    }
    // Sends what has no delay right away instead of after the next poll.
    flushDue();
}

void LoopbackTransport::flushDue()
{
    const auto now = Clock::now();
    // Keep the order in which the replies were scheduled among those that are due.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) { return a->due < b->due; });
    while (!m_pending.empty() && m_pending.front()->due <= now) {
        const Pending& p = *m_pending.front();
        if (p.transport == UnitTransport::Udp) {
            sockaddr_in to{};
            if (sockio::makeAddr(p.toIp, p.toPort, to))
                ::sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } else {
            bool open = std::any_of(m_conns.begin(), m_conns.end(), [&](const auto& c) { return c->fd == p.fd; });
            if (open)
                sockio::sendAll(p.fd, p.bytes);
        }
        // p refers to this entry, so it can go only after the send.
        m_pending.erase(m_pending.begin());
    }
}

} // namespace fakes
