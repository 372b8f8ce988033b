// A loopback address a test holds for its own local sockets, so parallel tests never share one.
#include "tests/support/LoopbackClaim.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>

namespace fakes {

namespace {

constexpr uint16_t kClaimPort = 8999;
std::atomic<uint32_t> g_counter{0};

int bindUdp(uint32_t addr, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LoopbackClaim::LoopbackClaim(const std::vector<uint16_t>& mustBeFree)
{
    const uint32_t start = (static_cast<uint32_t>(::getpid()) * 7919u + g_counter.fetch_add(1) * 104729u) % 16000000u;
    for (uint32_t i = 0; i < 20000; ++i) {
        const uint32_t addr = 0x7F000000u | (2 + (start + i * 13u) % 16000000u);
        if ((addr & 255) == 0 || (addr & 255) == 255)
            continue;
        const int claim = bindUdp(addr, kClaimPort);
        if (claim < 0)
            continue;
        bool free = true;
        for (uint16_t port : mustBeFree) {
            const int probe = bindUdp(addr, port);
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
        m_fd = claim;
        m_ip = fmt::format("{}.{}.{}.{}", addr >> 24, (addr >> 16) & 255, (addr >> 8) & 255, addr & 255);
        return;
    }
    throw std::runtime_error("LoopbackClaim: no free loopback address");
}

LoopbackClaim::~LoopbackClaim()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace fakes
