// Session announcements of network-audio (AES67) streams, sent as a device on the network sends them.
#include "tests/support/SapAnnouncer.h"

#include "tests/support/SocketIo.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fakes {

namespace {

// Sends SAP announcements whose SDP text describes an audio stream, by multicast from one chosen
// interface. The constructor opens and sets up the socket, or leaves m_fd at -1 with the reason in
// m_error. After that announce can be called repeatedly; it derives a hash, has packet build the
// datagram and sends it.
std::string systemError(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

SapAnnouncer::SapAnnouncer(const std::string& interfaceIp) : m_ip(interfaceIp)
{
    in_addr ifaddr{};
    if (::inet_pton(AF_INET, interfaceIp.c_str(), &ifaddr) != 1) {
        m_error = "\"" + interfaceIp + "\" is no IPv4 address";
        return;
    }
    // Port 0 lets the kernel choose a free source port.
    m_fd = sockio::bindUdp(interfaceIp, 0, SOCK_CLOEXEC);
    if (m_fd < 0) {
        m_error = systemError(("bind " + interfaceIp).c_str());
        return;
    }
    const int one = 1;
    // The first option sends through this interface rather than the one the routing table would
    // pick; the second lets listeners on the same host receive the datagrams.
    if (::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_IF, &ifaddr, sizeof ifaddr) != 0 ||
        ::setsockopt(m_fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one) != 0) {
        // The text is made before the close, which could change errno.
        m_error = systemError("multicast options");
        ::close(m_fd);
        m_fd = -1;
    }
}

SapAnnouncer::~SapAnnouncer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool SapAnnouncer::announce(const SapStream& stream)
{
    if (m_fd < 0)
        return false;
    // The message hash tells the streams of one origin apart; the group is unique per stream.
    in_addr group{};
    ::inet_pton(AF_INET, stream.group.c_str(), &group);
    const auto hash = static_cast<uint16_t>(ntohl(group.s_addr) ^ stream.port);
    const std::string datagram = packet(stream, m_ip, hash);
    sockaddr_in to{};
    // Announcements go to this fixed group; stream.group is only named inside the text.
    sockio::makeAddr("239.255.255.255", kPort, to);
    if (::sendto(m_fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) !=
        static_cast<ssize_t>(datagram.size())) {
        // A later successful send does not clear this message.
        m_error = systemError("send");
        return false;
    }
    return true;
}

std::string SapAnnouncer::packet(const SapStream& stream, const std::string& originIp, uint16_t hash)
{
    in_addr origin{};
    ::inet_pton(AF_INET, originIp.c_str(), &origin);
    // s_addr is in network order, so o[0] is the first octet on any host.
    const auto o = reinterpret_cast<const unsigned char*>(&origin.s_addr);
    // Version 1, IPv4 origin, an announcement, no authentication data.
    std::string out = {'\x20',
                       '\x00',
                       static_cast<char>(hash >> 8),
                       static_cast<char>(hash & 0xff),
                       static_cast<char>(o[0]),
                       static_cast<char>(o[1]),
                       static_cast<char>(o[2]),
                       static_cast<char>(o[3])};
    // The NUL ends the payload type and has to be added by hand, since a string made from a
    // literal stops before its terminator.
    out += std::string("application/sdp") + '\0';
    const std::string ch = std::to_string(stream.channels);
    // Line order carries meaning in SDP: what follows the m= line describes that medium. Payload
    // type 98 must match in m= and rtpmap, and 1 ms at 48000 Hz gives the 48 of framecount.
    const std::string lines[] = {
        "v=0",
        "o=- 1311738121 1311738121 IN IP4 " + originIp,
        "s=" + stream.name,
        "i=" + ch + " channels",
        "c=IN IP4 " + stream.group + "/32",
        "t=0 0",
        "a=keywds:Velmora",
        "m=audio " + std::to_string(stream.port) + " RTP/AVP 98",
        "a=rtpmap:98 L24/48000/" + ch,
        "a=recvonly",
        "a=ptime:1",
        "a=ts-refclk:ptp=IEEE1588-2008:00-1D-C1-FF-FE-12-34-56:0",
        "a=mediaclk:direct=963214424",
        "a=framecount:48",
        "a=sync-time:0",
        "a=clock-domain:PTPv2 0",
        "a=tool:velmora stream_announcer",
    };
    // SDP ends each line with CRLF, the last one included.
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

} // namespace fakes
