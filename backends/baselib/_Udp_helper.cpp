// UDP endpoint of the communicator.
#include "backends/baselib/_Udp_helper.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "backends/baselib/SocketText.h"
#include "backends/baselib/console_block.h"

namespace qimo::coms {

namespace {

// Sends and receives IPv4 datagrams through one non-blocking socket, either on a plain local
// address or as the listener of a multicast group. The constructor only stores the settings;
// open() must succeed before join(), read() and write() can use the socket. With a group, open()
// also finds the interface index that join() and read() rely on. Outcomes go into the caller's
// result: a byte count, a would-block code when there is nothing to deliver, or a negative error
// code.
constexpr int kSocketBuffer = 1048576;

void fail(cerr& result, int error)
{
    result.code = -error;
    result.msg = system_message(error);
}

// Index of the interface that holds the IPv4 address; 0 when none does.
unsigned interface_of(const in_addr& address)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return 0;
    unsigned index = 0;
    // The walk ends at the first match with a usable index; if_nametoindex() gives 0 when it
    // fails, and the search then goes on.
    for (ifaddrs* i = list; i != nullptr && index == 0; i = i->ifa_next) {
        // getifaddrs() may list an interface without an address, so the pointer is tested before
        // its family is read.
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
            continue;
        const auto* a = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
        if (a->sin_addr.s_addr == address.s_addr)
            index = ::if_nametoindex(i->ifa_name);
    }
    ::freeifaddrs(list);
    return index;
}

} // namespace

communicator::_Udp_helper::_Udp_impl::~_Udp_impl()
{
    if (fd >= 0)
        ::close(fd);
}

communicator::_Udp_helper::_Udp_helper(int port, const std::string& address, const std::string& group)
    : _Icom_helper(com_index::udp), m_impl(std::make_shared<_Udp_impl>())
{
    m_impl->port = port;
    m_impl->address = address;
    m_impl->group = group;
}

// The new socket stays in a local variable until every step has succeeded, so a failed open leaves
// the endpoint closed and can be tried again. On an endpoint that is already open the call returns
// without touching the result.
void communicator::_Udp_helper::open(cerr& result)
{
    if (m_impl->fd >= 0)
        return;
    in_addr local{};
    in_addr bindAddr{};
    const std::string& bindText = m_impl->group.empty() ? m_impl->address : m_impl->group;
    // The range is checked before the port is narrowed to 16 bits: 65536 would become 0, and the
    // system would then pick a port itself.
    if (m_impl->port < 0 || m_impl->port > 65535 || ::inet_pton(AF_INET, m_impl->address.c_str(), &local) != 1 ||
        ::inet_pton(AF_INET, bindText.c_str(), &bindAddr) != 1) {
        fail(result, EINVAL);
        return;
    }
    if (!m_impl->group.empty()) {
        // Looked up before the socket exists, so a failure here has nothing to close.
        m_impl->ifindex = interface_of(local);
        if (m_impl->ifindex == 0) {
            fail(result, EADDRNOTAVAIL);
            return;
        }
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::fprintf(stderr, "WSASocket Error. %d\n", errno);
        fail(result, errno);
        return;
    }
    // Besides address reuse, this switches on IP_PKTINFO for a group: read() learns the arrival
    // interface from that control message.
    const int one = 1;
    // Clearing IP_MULTICAST_ALL restricts the socket to groups it joined itself; otherwise Linux
    // also delivers groups joined by other sockets on the host.
    const int zero = 0;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(m_impl->port));
    sa.sin_addr = bindAddr;
    // A second listener (another program, a second interface) binds the same group and port.
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0 ||
        (!m_impl->group.empty() && (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero) != 0 ||
                                    ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &one, sizeof one) != 0))) {
        // The error is recorded before close(), which may change errno.
        fail(result, errno);
        ::close(fd);
        return;
    }
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        const int error = errno;
        std::fprintf(stderr, "Bind Error. %d\n", error);
        ::close(fd);
        fail(result, error);
        return;
    }
    // The current flags are read first so that adding O_NONBLOCK keeps the others.
    const int fl = ::fcntl(fd, F_GETFL);
    if (fl < 0 || ::fcntl(fd, F_SETFL, fl | O_NONBLOCK) != 0) {
        const int error = errno;
        std::fprintf(stderr, "WSAIoctl NonBlock failed: %d\n", error);
        ::close(fd);
        fail(result, error);
        return;
    }
    // Linux caps a larger request at its configured limit without an error, so success here does
    // not prove the full size was granted.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kSocketBuffer, sizeof kSocketBuffer) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kSocketBuffer, sizeof kSocketBuffer) != 0) {
        fail(result, errno);
        ::close(fd);
        return;
    }
    m_impl->fd = fd;
}

// Takes at most one datagram per call. Would-block does not always mean the socket is drained: an
// oversize datagram or one from another interface is consumed, dropped and reported the same way.
// The peer and data arguments are set only when a datagram is accepted.
void communicator::_Udp_helper::read(cerr& result, std::string& peer, std::string& data)
{
    if (m_impl->fd < 0) {
        result = {-1, "Not open"};
        return;
    }
    char buf[kReadSize];
    std::memset(buf, 0, sizeof buf);
    sockaddr_in from{};
    iovec iov{buf, sizeof buf};
    // Room for one in_pktinfo with its header, aligned because the CMSG macros access it as a
    // cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr msg{};
    msg.msg_name = &from;
    msg.msg_namelen = sizeof from;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    // MSG_TRUNC: the real length of an oversize datagram, which is then dropped whole.
    const ssize_t n = ::recvmsg(m_impl->fd, &msg, MSG_TRUNC | MSG_DONTWAIT);
    if (n < 0) {
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
            result = {cerr::kWouldBlock, system_message(error)};
        } else if (error == ECONNREFUSED) {
            // The refusal is a late ICMP answer to an earlier send, not a fault of this socket, so
            // it is reported as would-block rather than as a failure.
            print_limited(stderr, "WSARead Warn: ICMP WSAECONNRESET", "WSARead Warn: ICMP WSAECONNRESET\n");
            result = {cerr::kWouldBlock, system_message(error)};
        } else {
            print_limited(stderr, "WSARead Error", "WSARead Error. code=" + std::to_string(error) + "\n");
            fail(result, error);
        }
        return;
    }
    // For a datagram of 5000 bytes n is 5000 although only 4096 were stored, so it is dropped; one
    // of exactly 4096 passes.
    if (static_cast<std::size_t>(n) > sizeof buf || (msg.msg_flags & MSG_TRUNC) != 0) {
        // A flood of oversize datagrams prints one warning a window, then their count.
        print_limited(stderr, "WSARead Warn: The read buffer is too small",
                      "WSARead Warn: The read buffer is too small\n");
        result = {cerr::kWouldBlock, "datagram too long"};
        return;
    }
    if (!m_impl->group.empty()) {
        // Stays 0 when no packet information came along. open() guarantees a non-zero index for a
        // group, so such a datagram is dropped too.
        unsigned arrived = 0;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c != nullptr; c = CMSG_NXTHDR(&msg, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO)
                arrived = static_cast<unsigned>(reinterpret_cast<const in_pktinfo*>(CMSG_DATA(c))->ipi_ifindex);
        // Another interface's announcement belongs to that interface's listener.
        if (arrived != m_impl->ifindex) {
            result = {cerr::kWouldBlock, "datagram of another interface"};
            return;
        }
    }
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    // The same address:port form that write() accepts as a destination, so a reply can use it
    // directly.
    peer = std::string(text) + ":" + std::to_string(ntohs(from.sin_port));
    data.assign(buf, static_cast<std::size_t>(n));
    result = {static_cast<int>(n), ""};
}

void communicator::_Udp_helper::write(cerr& result, const std::string& destination, const std::string& data)
{
    const auto colon = destination.find(':');
    const auto port = destination_port(destination);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // The colon needs its own test because destination_port() also accepts a bare number: "9875"
    // gives a port but no address.
    if (!port || colon == std::string::npos ||
        ::inet_pton(AF_INET, destination.substr(0, colon).c_str(), &to.sin_addr) != 1) {
        fail(result, EINVAL);
        return;
    }
    if (m_impl->fd < 0) {
        result = {-1, "Not open"};
        return;
    }
    to.sin_port = htons(*port);
    const ssize_t n = ::sendto(m_impl->fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&to), sizeof to);
    if (n >= 0)
        result = {static_cast<int>(n), ""};
    else if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        result = {cerr::kWouldBlock, system_message(errno)};
    else
        fail(result, errno);
}

void communicator::_Udp_helper::join(const std::string& group, cerr& result)
{
    if (m_impl->fd < 0) {
        result = {-1, "not open"};
        return;
    }
    ip_mreqn req{};
    if (::inet_pton(AF_INET, group.c_str(), &req.imr_multiaddr) != 1 ||
        ::inet_pton(AF_INET, m_impl->address.c_str(), &req.imr_address) != 1) {
        fail(result, EINVAL);
        return;
    }
    // A non-zero index decides the interface on Linux; for a plain endpoint it is 0 and the
    // address set above selects it.
    req.imr_ifindex = static_cast<int>(m_impl->ifindex);
    if (::setsockopt(m_impl->fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) != 0) {
        fail(result, errno);
        return;
    }
    result = {0, "Join Success"};
}

std::string communicator::_Udp_helper::name() const
{
    // Uses the interface address even when a group is bound, so listeners of one group on
    // different interfaces keep different names.
    return m_impl->address + ":" + std::to_string(m_impl->port);
}

} // namespace qimo::coms
