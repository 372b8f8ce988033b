// A plain UDP socket on 127.0.0.1 (ephemeral port) playing the other end of a datagram test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

class LoopbackUdpPeer
{
public:
    LoopbackUdpPeer()
    {
        // SOCK_CLOEXEC keeps the descriptor out of programs started by the test process.
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port is left at 0, so the kernel picks a free one. A fatal assertion cannot be used
        // in a constructor, hence EXPECT.
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        // Reads the bound address back, as this is the way to learn the chosen port.
        socklen_t len = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~LoopbackUdpPeer() { ::close(m_fd); }
    // The object owns its descriptor; a copy would close the same one twice.
    LoopbackUdpPeer(const LoopbackUdpPeer&) = delete;
    LoopbackUdpPeer& operator=(const LoopbackUdpPeer&) = delete;

    std::uint16_t port() const { return m_port; }

    void sendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A datagram is sent whole or not at all, so the returned size must match.
        ASSERT_EQ(::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  ssize_t(bytes.size()));
    }

    // Waits up to `timeoutMs` for one datagram; empty when none came.
    std::vector<std::uint8_t> receive(int timeoutMs, sockaddr_in* from = nullptr)
    {
        pollfd p{m_fd, POLLIN, 0};
        // Both a timeout (0) and a poll error (-1) end here with an empty result.
        if (::poll(&p, 1, timeoutMs) != 1)
            return {};
        // A datagram longer than 2048 bytes would be cut to this size.
        std::vector<std::uint8_t> buf(2048);
        sockaddr_in f{};
        socklen_t len = sizeof f;
        const ssize_t n = ::recvfrom(m_fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&f), &len);
        if (n < 0)
            return {};
        // The sender is filled in only after a datagram was read; otherwise the caller's structure
        // stays untouched.
        if (from != nullptr)
            *from = f;
        buf.resize(std::size_t(n));
        return buf;
    }

private:
    int m_fd = -1;
    std::uint16_t m_port = 0;
};
