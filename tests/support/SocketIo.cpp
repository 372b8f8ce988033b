// Socket plumbing the fakes share: bound sockets, a claimed loopback address, reads and full writes.
#include "tests/support/SocketIo.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace fakes::sockio {

namespace {

// Creates bound IPv4 sockets and moves bytes through them. Both bind helpers hand their descriptor
// to bindTo(), and claimLoopback() uses bindUdp() to find an address, which stays claimed as long
// as the returned socket is open. g_claims is the only shared state; being atomic, it gives claims
// from several threads different starting points. The read helpers reduce recv to three outcomes,
// and sendAll() repeats partial writes until the bytes are out or it has to give up.
std::atomic<uint32_t> g_claims{0};

// Takes over fd: it is closed here on failure, so callers must not close it again. A negative fd
// simply yields -1, which lets bindUdp() pass on the result of socket() unchecked.
int bindTo(int fd, const std::string& ip, uint16_t port)
{
    sockaddr_in a{};
    if (fd < 0 || !makeAddr(ip, port, a) || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

bool makeAddr(const std::string& ip, uint16_t port, sockaddr_in& out)
{
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    return ::inet_pton(AF_INET, ip.c_str(), &out.sin_addr) == 1;
}

std::string ipText(const sockaddr_in& addr)
{
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip);
    return ip;
}

int bindUdp(const std::string& ip, uint16_t port, int flags)
{
    return bindTo(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | flags, 0), ip, port);
}

int bindTcp(const std::string& ip, uint16_t& port, int flags, int backlog)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | flags, 0);
    if (fd < 0)
        return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bindTo(fd, ip, port) < 0)
        return -1;
    // With port 0 the system picks the port at the bind, so the real number has to be read back.
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if ((backlog > 0 && ::listen(fd, backlog) != 0) || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        // close may change errno, and the caller should see why listen or getsockname failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    port = ntohs(a.sin_port);
    return fd;
}

int claimLoopback(std::string& ip, const std::vector<uint16_t>& mustBeFree, int flags)
{
    // Every process and every claim starts elsewhere in 127/8, so parallel tests rarely meet.
    const uint32_t start = (static_cast<uint32_t>(::getpid()) * 7919u + g_claims.fetch_add(1) * 104729u) % 16000000u;
    for (uint32_t i = 0; i < 20000; ++i) {
        const uint32_t addr = 0x7F000000u | (2 + (start + i * 13u) % 16000000u);
        if ((addr & 255) == 0 || (addr & 255) == 255)
            continue;
        const std::string text =
            fmt::format("{}.{}.{}.{}", addr >> 24, (addr >> 16) & 255, (addr >> 8) & 255, addr & 255);
        // Claimed before the other ports are probed, so two searches never probe the same address
        // at once.
        const int claim = bindUdp(text, kClaimPort, flags);
        if (claim < 0)
            continue;
        bool free = true;
        for (uint16_t port : mustBeFree) {
            const int probe = bindUdp(text, port);
            if (probe < 0) {
                free = false;
                break;
            }
            ::close(probe);
        }
        if (!free) {
            ::close(claim);
            continue;
        }
        ip = text;
        return claim;
    }
    return -1;
}

Read readSome(int fd, std::string& into)
{
    // Large enough for any UDP datagram, which recv would otherwise cut short.
    char buffer[65536];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
        into.append(buffer, static_cast<std::size_t>(n));
        return Read::Data;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return Read::Idle;
    return Read::Closed;
}

// Meant for a non-blocking fd: on a blocking one recv waits for more data instead of reporting
// Idle.
bool readAvailable(int fd, std::string& into)
{
    Read r = Read::Data;
    while (r == Read::Data)
        r = readSome(fd, into);
    return r == Read::Idle;
}

bool sendAll(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline)
{
    while (!bytes.empty()) {
        // Never blocking inside send, so the deadline holds on blocking sockets too.
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && std::chrono::steady_clock::now() < deadline) {
            // Waits in slices of 100 ms, so the deadline is looked at again even if no room
            // appears.
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

} // namespace fakes::sockio
