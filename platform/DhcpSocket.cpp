// UDP socket of the DHCP server: bound on the server port, limited to one card, wakeable from stop.
#include "platform/DhcpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

// Carries datagrams between the server's receive loop and one network card, with an eventfd beside
// the socket so that another thread can end a blocked wait. A successful open creates both
// descriptors, and receive polls them together. The options stored by open drive both directions:
// receive drops what arrived on another card, and send pins card and source address on each reply.
// Close invalidates both descriptors, so it must not run while another thread is still inside
// receive or wake.
DhcpSocket::~DhcpSocket()
{
    close();
}

DhcpSocket::OpenResult DhcpSocket::open(const Options& options)
{
    // Reopening starts from nothing: the old descriptors are not leaked, and a wake-up left in the
    // old eventfd cannot stop the new socket.
    close();
    m_options = options;
    auto fail = [this](Step step) {
        // Saved first, because close() may overwrite errno.
        const int error = errno;
        close();
        return OpenResult{false, step, error};
    };

    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0)
        return fail(Step::Open);
    // Non-blocking, so wake() returns at once even when the counter is full.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0)
        return fail(Step::Open);

    const int on = 1;
    if (::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return fail(Step::Options);

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options.port);
    // Options hold host order, the socket wants network order: 0x7f000001 becomes the bytes 127,
    // 0, 0, 1.
    local.sin_addr.s_addr = htonl(options.bindAddress);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return fail(Step::Bind);
    return OpenResult{true, Step::None, 0};
}

std::uint16_t DhcpSocket::localPort() const
{
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (m_fd < 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return 0;
    return ntohs(local.sin_port);
}

DhcpSocket::Received DhcpSocket::receive(std::uint8_t* buffer, std::size_t capacity)
{
    if (m_fd < 0)
        return Received{Status::Error, 0, EBADF};
    for (;;) {
        // The eventfd is polled but never read, so one wake() keeps it readable and later calls
        // also return Stopped.
        pollfd fds[2] = {{m_wakeFd, POLLIN, 0}, {m_fd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                return Received{Status::Interrupted, 0, EINTR};
            return Received{Status::Error, 0, errno};
        }
        // The wake-up wins over waiting datagrams, so stop never waits behind a flood.
        if ((fds[0].revents & POLLIN) != 0)
            return Received{Status::Stopped, 0, 0};
        // POLLERR goes on to recvmsg too, which fetches the pending socket error and clears it;
        // otherwise poll would report it again at once.
        if ((fds[1].revents & (POLLIN | POLLERR)) == 0)
            continue;

        iovec iov{buffer, capacity};
        alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // Poll can report a datagram that the kernel then discards, for example on a bad checksum.
        // A blocking read would then hang where wake() cannot reach it; this one gets EAGAIN and
        // polls again.
        const ssize_t n = ::recvmsg(m_fd, &msg, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            if (errno == EINTR)
                return Received{Status::Interrupted, 0, EINTR};
            return Received{Status::Error, 0, errno};
        }
        if (m_options.cardIndex != 0) {
            // Stays 0 when no packet info came along; that matches no card, so the datagram is
            // dropped.
            unsigned arrivedOn = 0;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c)) {
                if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                    in_pktinfo info{};
                    std::memcpy(&info, CMSG_DATA(c), sizeof info);
                    arrivedOn = unsigned(info.ipi_ifindex);
                }
            }
            if (arrivedOn != m_options.cardIndex)
                continue; // another card's traffic is not ours to answer
        }
        // An empty datagram is valid UDP and comes back as Datagram with size 0.
        return Received{Status::Datagram, std::size_t(n), 0};
    }
}

int DhcpSocket::send(const std::uint8_t* data, std::size_t size, std::uint32_t address, std::uint16_t port)
{
    if (m_fd < 0)
        return EBADF;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    iovec iov{const_cast<std::uint8_t*>(data), size};
    msghdr msg{};
    msg.msg_name = &to;
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With both at 0 no control data is attached, and routing picks card and source.
    if (m_options.cardIndex != 0 || m_options.sourceAddress != 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = IPPROTO_IP;
        c->cmsg_type = IP_PKTINFO;
        c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        // Index 0 with a source address set fixes only the source; the card is still left to
        // routing.
        info.ipi_ifindex = int(m_options.cardIndex);
        info.ipi_spec_dst.s_addr = htonl(m_options.sourceAddress);
        std::memcpy(CMSG_DATA(c), &info, sizeof info);
    }
    for (;;) {
        const ssize_t n = ::sendmsg(m_fd, &msg, MSG_NOSIGNAL);
        if (n >= 0)
            return 0;
        // An interrupted call sent nothing, so repeating it cannot duplicate the reply.
        if (errno != EINTR)
            return errno;
    }
}

void DhcpSocket::wake()
{
    if (m_wakeFd < 0)
        return;
    // An eventfd accepts only writes of at least 8 bytes, hence the 64-bit type.
    const std::uint64_t one = 1;
    // Only a full counter fails, and then a wake-up is already pending.
    [[maybe_unused]] const ssize_t n = ::write(m_wakeFd, &one, sizeof one);
}

void DhcpSocket::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        // Makes a repeated close() harmless, such as the destructor's after an explicit one.
        m_fd = -1;
    }
    if (m_wakeFd >= 0) {
        ::close(m_wakeFd);
        m_wakeFd = -1;
    }
}

} // namespace platform
