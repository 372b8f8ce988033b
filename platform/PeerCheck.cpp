// Owner check of the process at the other end of a loopback TCP connection (Linux: /proc/net).
#include "platform/PeerCheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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

// One end of a row: the address as network-order bytes (4 of 16 used for IPv4) and the port.
struct RowEnd {
    std::array<unsigned char, 16> bytes{};
    bool v6 = false;
    uint16_t port = 0;

    bool loopback() const
    {
        if (!v6)
            return bytes[0] == 127;
        static const unsigned char v6Loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        return std::memcmp(bytes.data(), v6Loopback, 16) == 0 || (isV4Mapped() && bytes[12] == 127);
    }
    bool isV4Mapped() const
    {
        static const unsigned char v4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        return v6 && std::memcmp(bytes.data(), v4Mapped, 12) == 0;
    }
    // The IPv4 address in host order, for IPv4 and v4-mapped ends.
    std::optional<uint32_t> v4() const
    {
        if (v6 && !isV4Mapped())
            return std::nullopt;
        const unsigned char* b = bytes.data() + (v6 ? 12 : 0);
        return (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
};

// "0100007F:1A0A" (IPv4) or 32 hex digits ":port" (IPv6). The kernel prints each 32-bit word of
// the address as a host-order number, so converting each word back gives the network bytes.
bool parseEndpoint(std::string_view f, RowEnd& end)
{
    size_t colon = f.find(':');
    if (colon == std::string_view::npos)
        return false;
    std::string_view addr = f.substr(0, colon);
    if (!parseNumber(f.substr(colon + 1), end.port, 16) || f.size() - colon - 1 > 4)
        return false;
    if (addr.size() != 8 && addr.size() != 32)
        return false;
    size_t words = addr.size() / 8;
    for (size_t i = 0; i < words; ++i) {
        uint32_t w = 0;
        if (!parseNumber(addr.substr(i * 8, 8), w, 16))
            return false;
        std::memcpy(end.bytes.data() + i * 4, &w, 4);
    }
    end.v6 = words == 4;
    return true;
}

struct Row {
    RowEnd local;
    RowEnd remote;
    TcpSocketRow owner;
};

// Calls take(row) for every row of the table that parses.
template <typename Take>
void forEachRow(std::string_view table, Take take)
{
    while (!table.empty()) {
        size_t nl = table.find('\n');
        std::string_view line = table.substr(0, nl);
        table.remove_prefix(nl == std::string_view::npos ? table.size() : nl + 1);

        // sl local rem st tx:rx tr:when retrnsmt uid timeout inode
        std::string_view sl = nextField(line);
        if (sl.empty() || sl.back() != ':')
            continue; // the heading or a broken row
        Row row;
        if (!parseEndpoint(nextField(line), row.local) || !parseEndpoint(nextField(line), row.remote))
            continue;
        nextField(line); // st
        nextField(line); // tx_queue:rx_queue
        nextField(line); // tr:tm->when
        nextField(line); // retrnsmt
        if (!parseNumber(nextField(line), row.owner.uid, 10))
            continue;
        nextField(line); // timeout
        unsigned long long inode = 0;
        if (!parseNumber(nextField(line), inode, 10))
            continue;
        row.owner.inode = inode;
        take(row);
    }
}

bool same(const RowEnd& end, const TcpEndpoint& want)
{
    const std::optional<uint32_t> a = end.v4();
    return a && *a == want.address && end.port == want.port;
}

std::string readFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

void collectTcpSockets(std::string_view table, const TcpEndpoint& local, const TcpEndpoint& remote,
                       std::vector<TcpSocketRow>& rows)
{
    forEachRow(table, [&](const Row& row) {
        if (same(row.local, local) && same(row.remote, remote))
            rows.push_back(row.owner);
    });
}

std::optional<TcpSocketRow> tcpSocketOwner(const TcpEndpoint& local, const TcpEndpoint& remote)
{
    std::vector<TcpSocketRow> rows;
    collectTcpSockets(readFile("/proc/net/tcp"), local, remote, rows);
    collectTcpSockets(readFile("/proc/net/tcp6"), local, remote, rows);
    if (rows.empty())
        return std::nullopt;
    for (const TcpSocketRow& r : rows) {
        // An orphan beside a live row would be a reused pair of ends: trust neither.
        if (r.inode == 0 || r.uid != rows.front().uid || r.inode != rows.front().inode)
            return std::nullopt;
    }
    return rows.front();
}

bool isSameUserPeer(const TcpEndpoint& peer, const TcpEndpoint& self)
{
    const std::optional<TcpSocketRow> owner = tcpSocketOwner(peer, self);
    return owner && owner->uid == static_cast<uint32_t>(::geteuid());
}

bool processHoldsSocket(int64_t pid, uint64_t inode)
{
    if (pid <= 0 || inode == 0)
        return false;
    const std::string want = "socket:[" + std::to_string(inode) + "]";
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec);
    if (ec)
        return false;
    char target[64];
    for (const std::filesystem::directory_entry& entry : it) {
        const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target);
        if (n > 0 && static_cast<size_t>(n) == want.size() && want.compare(0, want.size(), target, size_t(n)) == 0)
            return true;
    }
    return false;
}

void collectTcpOwners(std::string_view table, uint16_t localPort, uint16_t remotePort, std::vector<uint32_t>& uids)
{
    forEachRow(table, [&](const Row& row) {
        if (!row.local.loopback() || !row.remote.loopback() || row.local.port != localPort ||
            row.remote.port != remotePort)
            return;
        if (row.owner.inode == 0)
            return; // no process owns it (time-wait, not yet accepted, orphaned)
        uids.push_back(row.owner.uid);
    });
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

std::optional<uint32_t> serverEndOwnerUid(int fd)
{
    sockaddr_in own{}, server{};
    socklen_t ownLen = sizeof own, serverLen = sizeof server;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&own), &ownLen) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&server), &serverLen) != 0 || own.sin_family != AF_INET ||
        server.sin_family != AF_INET)
        return std::nullopt;
    const TcpEndpoint ownEnd{ntohl(own.sin_addr.s_addr), ntohs(own.sin_port)};
    const TcpEndpoint serverEnd{ntohl(server.sin_addr.s_addr), ntohs(server.sin_port)};
    const std::optional<TcpSocketRow> row = tcpSocketOwner(serverEnd, ownEnd);
    if (!row)
        return std::nullopt;
    return row->uid;
}

} // namespace platform
