// Owner check of the process at the other end of a loopback TCP connection (Linux: /proc/net).
#include "platform/PeerCheck.h"

#include <unistd.h>

#include <array>
#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

// Next space-separated field of a row; empty at the end.
std::string_view nextField(std::string_view& row)
{
    size_t b = row.find_first_not_of(" \t");
    if (b == std::string_view::npos) {
        row = {};
        return {};
    }
    row.remove_prefix(b);
    size_t e = row.find_first_of(" \t");
    std::string_view f = row.substr(0, e);
    row.remove_prefix(e == std::string_view::npos ? row.size() : e);
    return f;
}

template <typename T>
bool parseNumber(std::string_view s, T& out, int base)
{
    if (s.empty())
        return false;
    auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// "0100007F:1A0A" (IPv4) or 32 hex digits ":port" (IPv6). The kernel prints each 32-bit word of
// the address as a host-order number, so converting each word back gives the network bytes.
bool parseEndpoint(std::string_view f, bool& loopback, uint16_t& port)
{
    size_t colon = f.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view addr = f.substr(0, colon);
    if (!parseNumber(f.substr(colon + 1), port, 16) || f.size() - colon - 1 > 4)
        return false;
    if (addr.size() != 8 && addr.size() != 32)
        return false;
    std::array<unsigned char, 16> bytes{};
    size_t words = addr.size() / 8;
    for (size_t i = 0; i < words; ++i) {
        uint32_t w = 0;
        if (!parseNumber(addr.substr(i * 8, 8), w, 16))
            return false;
        std::memcpy(bytes.data() + i * 4, &w, 4);
    }
    if (words == 1) {
        loopback = bytes[0] == 127;
        return true;
    }
    static const unsigned char v6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char v4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    loopback = std::memcmp(bytes.data(), v6Loopback, 16) == 0 ||
               (std::memcmp(bytes.data(), v4Mapped, 12) == 0 && bytes[12] == 127);
    return true;
}

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

void collectTcpOwners(std::string_view table, uint16_t localPort, uint16_t remotePort, std::vector<uint32_t>& uids)
{
    while (!table.empty()) {
        size_t nl = table.find('\n');
        std::string_view row = table.substr(0, nl);
        table.remove_prefix(nl == std::string_view::npos ? table.size() : nl + 1);

        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        std::string_view sl = nextField(row);
        if (sl.empty() || sl.back() != ':')
            continue; // the heading or a broken row
        bool localLoop = false, remoteLoop = false;
        uint16_t lport = 0, rport = 0;
        if (!parseEndpoint(nextField(row), localLoop, lport) || !parseEndpoint(nextField(row), remoteLoop, rport))
            continue;
        if (!localLoop || !remoteLoop || lport != localPort || rport != remotePort)
            continue;
        nextField(row); // st
        nextField(row); // tx_queue:rx_queue
        nextField(row); // tr:tm->when
        nextField(row); // retrnsmt
        uint32_t uid = 0;
        unsigned long long inode = 0;
        if (!parseNumber(nextField(row), uid, 10))
            continue;
        nextField(row); // timeout
        if (!parseNumber(nextField(row), inode, 10) || inode == 0)
            continue; // no process owns it (time-wait, not yet accepted, orphaned)
        uids.push_back(uid);
    }
}

std::optional<uint32_t> tcpOwnerUid(uint16_t localPort, uint16_t remotePort)
{
    std::vector<uint32_t> uids;
    collectTcpOwners(readFile("/proc/net/tcp"), localPort, remotePort, uids);
    collectTcpOwners(readFile("/proc/net/tcp6"), localPort, remotePort, uids);
    if (uids.empty())
        return std::nullopt;
    for (uint32_t u : uids)
        if (u != uids.front())
            return std::nullopt; // same ports on two loopback addresses with different owners
    return uids.front();
}

bool isSameUserPeer(uint16_t peerLocalPort, uint16_t peerRemotePort)
{
    std::optional<uint32_t> uid = tcpOwnerUid(peerLocalPort, peerRemotePort);
    return uid && *uid == static_cast<uint32_t>(::geteuid());
}

} // namespace platform
