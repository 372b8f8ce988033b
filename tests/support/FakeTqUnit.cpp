// A TQ508RW or TQ61W unit played in the test process, on a loopback address of its own.
#include "tests/support/FakeTqUnit.h"

#include "tests/support/SocketIo.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <fcntl.h>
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

using nlohmann::json;
using Clock = std::chrono::steady_clock;

struct FakeTqUnit::Pending
{
    Clock::time_point due;
    Transport transport;
    int fd;
    std::string toIp;
    uint16_t toPort;
    std::string bytes;
};

struct FakeTqUnit::Conn
{
    int fd = -1;
    std::string peerIp;
    uint16_t peerPort = 0;
    std::string buffer;
};

namespace {

// Claims a loopback address by binding its UDP device port; the bind fails where another test holds it.
std::string claimLoopback(int& fd)
{
    std::string ip;
    fd = sockio::claimLoopback(ip, {}, SOCK_NONBLOCK);
    if (fd < 0)
        throw std::runtime_error("FakeTqUnit: no free loopback address");
    return ip;
}

std::string str(const json& j, const char* key)
{
    if (j.is_object()) {
        auto it = j.find(key);
        if (it != j.end() && it->is_string())
            return it->get<std::string>();
    }
    return {};
}

std::string lengthPrefix(std::size_t n)
{
    std::string p(4, '\0');
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<char>((n >> (8 * i)) & 255);
    return p;
}

} // namespace

FakeTqUnit::FakeTqUnit(Model model)
    : FakeTqUnit([model] {
          Options o;
          o.model = model;
          return o;
      }())
{
}

FakeTqUnit::FakeTqUnit(Options options)
    : m_options(std::move(options))
{
    int deviceFd = -1;
    if (m_options.ip.empty()) {
        m_ip = claimLoopback(deviceFd);
    } else {
        deviceFd = sockio::bindUdp(m_options.ip, kDevicePort, SOCK_NONBLOCK);
        if (deviceFd < 0)
            throw std::runtime_error(
                fmt::format("FakeTqUnit: bind {}:{} failed: {}", m_options.ip, kDevicePort, std::strerror(errno)));
        m_ip = m_options.ip;
    }
    m_udp[deviceFd] = kDevicePort;
    m_otherIp = claimLoopback(m_otherFd);
    if (m_options.name.empty())
        m_options.name = m_options.model == Model::TQ508RW ? "TQ508RW fake" : "TQ61W fake";
    if (m_options.devId.empty())
        m_options.devId = "FAKE-" + m_ip;

    for (uint16_t port : {kDiscoveryPort, kRenamePort, kLedPort, m_options.routingPort}) {
        int fd = sockio::bindUdp(m_ip, port, SOCK_NONBLOCK);
        if (fd < 0)
            throw std::runtime_error(fmt::format("FakeTqUnit: bind {}:{} failed: {}", m_ip, port, std::strerror(errno)));
        m_udp[fd] = port;
    }
    if (m_options.model == Model::TQ61W) {
        uint16_t port = kDevicePort;
        m_listenFd = sockio::bindTcp(m_ip, port, SOCK_NONBLOCK, 8);
        if (m_listenFd < 0)
            throw std::runtime_error("FakeTqUnit: TCP listen failed: " + std::string(std::strerror(errno)));
    }
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_params.emplace(m_options.model, m_options.name, m_options.devId, m_ip, m_options.routingPort,
                     m_options.answerSets);
    m_thread = std::thread([this] { run(); });
}

FakeTqUnit::~FakeTqUnit()
{
    uint64_t one = 1;
    (void)!::write(m_wakeFd, &one, sizeof one);
    if (m_thread.joinable())
        m_thread.join();
    for (auto& [fd, port] : m_udp)
        ::close(fd);
    for (auto& c : m_conns)
        if (c->fd >= 0)
            ::close(c->fd);
    if (m_otherFd >= 0)
        ::close(m_otherFd);
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    ::close(m_wakeFd);
}

// --- model -------------------------------------------------------------------------------------

std::string FakeTqUnit::devId() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->devId();
}

std::string FakeTqUnit::name() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->name();
}

void FakeTqUnit::setName(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setName(name);
}

void FakeTqUnit::setReportedIp(const std::string& ip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setReportedIp(ip);
}

void FakeTqUnit::setRule(const std::string& ops, Rule rule)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules[ops] = std::move(rule);
}

void FakeTqUnit::clearRules()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
}

void FakeTqUnit::setBlock(const std::string& n, const std::string& p, const std::string& proc, json obj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setBlock(n, p, proc, std::move(obj));
}

json FakeTqUnit::block(const std::string& n, const std::string& p, const std::string& proc) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->block(n, p, proc);
}

void FakeTqUnit::eraseBlock(const std::string& n, const std::string& p, const std::string& proc)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->eraseBlock(n, p, proc);
}

void FakeTqUnit::setBypass(const std::string& n, const std::string& p, const std::string& proc, const std::string& val)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setBypass(n, p, proc, val);
}

void FakeTqUnit::setEq(const std::string& n, const std::string& p, int eqIndex, json obj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setEq(n, p, eqIndex, std::move(obj));
}

json FakeTqUnit::eq(const std::string& n, const std::string& p, int eqIndex) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->eq(n, p, eqIndex);
}

void FakeTqUnit::setPortArrays(const std::string& family, std::vector<std::string> in, std::vector<std::string> out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setPortArrays(family, std::move(in), std::move(out));
}

std::vector<std::string> FakeTqUnit::portArray(const std::string& family, bool output) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->portArray(family, output);
}

void FakeTqUnit::setPresetFiles(std::vector<std::string> nameArr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setPresetFiles(std::move(nameArr));
}

std::vector<std::string> FakeTqUnit::presetFiles() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->presetFiles();
}

void FakeTqUnit::setDefaultFile(const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setDefaultFile(name);
}

std::string FakeTqUnit::defaultFile() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->defaultFile();
}

void FakeTqUnit::setMcastRx(json arr)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setMcastRx(std::move(arr));
}

void FakeTqUnit::setFir(json firObj)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->setFir(std::move(firObj));
}

json FakeTqUnit::fir() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->fir();
}

std::string FakeTqUnit::configReplyText() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->configReplyText();
}

json FakeTqUnit::replyTo(const json& request) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_params->replyTo(request);
}

void FakeTqUnit::applySet(const json& request)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_params->applySet(request);
}

// --- records -----------------------------------------------------------------------------------

std::vector<FakeTqUnit::Request> FakeTqUnit::requests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<FakeTqUnit::Request> FakeTqUnit::requests(const std::string& ops) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Request> out;
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(out),
                 [&](const Request& r) { return r.ops == ops; });
    return out;
}

std::size_t FakeTqUnit::count(const std::string& ops) const { return requests(ops).size(); }

void FakeTqUnit::clearRequests()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

bool FakeTqUnit::waitFor(const std::function<bool(const std::vector<Request>&)>& pred,
                         std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_recorded.wait_for(lock, timeout, [&] { return pred(m_requests); });
}

bool FakeTqUnit::waitForCount(const std::string& ops, std::size_t n, std::chrono::milliseconds timeout) const
{
    return waitFor(
        [&](const std::vector<Request>& all) {
            return static_cast<std::size_t>(
                       std::count_if(all.begin(), all.end(), [&](const Request& r) { return r.ops == ops; })) >= n;
        },
        timeout);
}

// --- the unit's thread -------------------------------------------------------------------------

void FakeTqUnit::run()
{
    while (!m_stop) {
        std::vector<pollfd> fds;
        fds.push_back({m_wakeFd, POLLIN, 0});
        for (auto& [fd, port] : m_udp)
            fds.push_back({fd, POLLIN, 0});
        if (m_listenFd >= 0)
            fds.push_back({m_listenFd, POLLIN, 0});
        for (auto& c : m_conns)
            if (c->fd >= 0)
                fds.push_back({c->fd, POLLIN, 0});

        int timeoutMs = 20;
        if (!m_pending.empty()) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(),
                                         [](const auto& a, const auto& b) { return a->due < b->due; });
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>((*next)->due - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 20));
        }
        ::poll(fds.data(), fds.size(), timeoutMs);

        for (const auto& p : fds) {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (p.fd == m_wakeFd) {
                m_stop = true;
            } else if (p.fd == m_listenFd) {
                acceptTcp();
            } else if (m_udp.count(p.fd)) {
                handleUdp(p.fd, m_udp[p.fd]);
            } else {
                for (auto& c : m_conns)
                    if (c->fd == p.fd)
                        readTcp(*c);
            }
        }
        m_conns.erase(std::remove_if(m_conns.begin(), m_conns.end(), [](const auto& c) { return c->fd < 0; }),
                      m_conns.end());
        flushDue();
    }
}

void FakeTqUnit::handleUdp(int fd, uint16_t port)
{
    for (;;) {
        char buf[65536];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            return;
        handleRequest(Transport::Udp, port, fd, sockio::ipText(from), ntohs(from.sin_port), std::string(buf, static_cast<std::size_t>(n)));
    }
}

void FakeTqUnit::acceptTcp()
{
    for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->peerIp = sockio::ipText(from);
        c->peerPort = ntohs(from.sin_port);
        m_conns.push_back(std::move(c));
    }
}

void FakeTqUnit::readTcp(Conn& c)
{
    const bool closed = !sockio::readAvailable(c.fd, c.buffer);
    // Each request is a 4-byte little-endian length and the text.
    while (c.buffer.size() >= 4) {
        uint32_t len = 0;
        for (int i = 0; i < 4; ++i)
            len |= static_cast<uint32_t>(static_cast<unsigned char>(c.buffer[i])) << (8 * i);
        if (len > (1u << 20)) {
            handleRequest(Transport::Tcp, kDevicePort, c.fd, c.peerIp, c.peerPort, c.buffer);
            c.buffer.clear();
            break;
        }
        if (c.buffer.size() < 4 + len)
            break;
        std::string text = c.buffer.substr(4, len);
        c.buffer.erase(0, 4 + len);
        handleRequest(Transport::Tcp, kDevicePort, c.fd, c.peerIp, c.peerPort, text);
    }
    if (closed) {
        const int fd = c.fd;
        m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                       [fd](const auto& p) { return p->transport == Transport::Tcp && p->fd == fd; }),
                        m_pending.end());
        ::close(c.fd);
        c.fd = -1;
    }
}

void FakeTqUnit::handleRequest(Transport transport, uint16_t port, int replyFd, const std::string& toIp,
                               uint16_t toPort, const std::string& bytes)
{
    Request r;
    r.transport = transport;
    r.port = port;
    r.fromIp = toIp;
    r.fromPort = toPort;
    r.bytes = bytes;
    r.json = json::parse(bytes, nullptr, false);
    r.ops = str(r.json, "ops");
    r.at = Clock::now();

    // What each port serves: the unit ignores requests on a port that does not take them.
    const bool discovery = port == kDiscoveryPort;
    const bool served = discovery == (r.ops == "whoIsVantris") && port != kLedPort && !r.json.is_discarded();
    const bool isSet =
        r.ops.rfind("set", 0) == 0 || r.ops == "saveToFile" || r.ops == "loadFromFile" || r.ops == "deleteFile";
    // The model changes before the request is on record, so a test that saw it sees its effect.
    if (served && isSet)
        applySet(r.json);

    Rule rule;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(r);
        auto it = m_rules.find(r.ops);
        if (it == m_rules.end())
            it = m_rules.find("");
        if (it != m_rules.end()) {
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
    case Rule::Mode::Silent:
        return;
    case Rule::Mode::Garbage:
        replies.push_back(rule.garbage);
        break;
    case Rule::Mode::Custom:
        replies = rule.texts;
        break;
    case Rule::Mode::Answer: {
        json rep = replyTo(r.json);
        if (rep.is_null())
            return;
        replies.push_back(rep.dump());
        break;
    }
    }
    schedule(transport, replyFd, toIp, toPort, replies, rule);
}

void FakeTqUnit::schedule(Transport transport, int fd, const std::string& toIp, uint16_t toPort,
                          const std::vector<std::string>& replies, const Rule& rule)
{
    auto due = Clock::now() + std::chrono::milliseconds(rule.delayMs);
    const auto gap = std::chrono::milliseconds(rule.gapMs);
    if (!rule.otherFirst.empty() && transport == Transport::Udp) {
        m_pending.push_back(std::make_unique<Pending>(Pending{due, transport, m_otherFd, toIp, toPort, rule.otherFirst}));
        due += gap;
    }
    const int udpFd = rule.fromOtherAddress ? m_otherFd : fd;
    for (const auto& text : replies) {
        std::string bytes = transport == Transport::Tcp ? lengthPrefix(text.size()) + text : text;
        const int parts = std::max(1, rule.splitParts);
        const std::size_t step = (bytes.size() + parts - 1) / parts;
        for (std::size_t off = 0; off < bytes.size(); off += step) {
            m_pending.push_back(std::make_unique<Pending>(
                Pending{due, transport, transport == Transport::Tcp ? fd : udpFd, toIp, toPort, bytes.substr(off, step)}));
            due += gap;
        }
    }
    flushDue();
}

void FakeTqUnit::flushDue()
{
    const auto now = Clock::now();
    // Keep the order in which the replies were scheduled among those that are due.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const auto& a, const auto& b) { return a->due < b->due; });
    while (!m_pending.empty() && m_pending.front()->due <= now) {
        const Pending& p = *m_pending.front();
        if (p.transport == Transport::Udp) {
            sockaddr_in to{};
            if (sockio::makeAddr(p.toIp, p.toPort, to))
                ::sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        } else {
            bool open = std::any_of(m_conns.begin(), m_conns.end(), [&](const auto& c) { return c->fd == p.fd; });
            if (open)
                sockio::sendAll(p.fd, p.bytes);
        }
        m_pending.erase(m_pending.begin());
    }
}

uint16_t freeUdpPort(const std::string& ip)
{
    int fd = sockio::bindUdp(ip, 0);
    if (fd < 0)
        throw std::runtime_error("freeUdpPort: bind failed on " + ip);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace fakes
