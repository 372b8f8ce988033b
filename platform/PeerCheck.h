// Owner check of the process at the other end of a loopback TCP connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// One end of an IPv4 TCP connection: the address in host byte order (127.0.0.1 is 0x7f000001)
// and the port.
struct TcpEndpoint {
    uint32_t address = 0;
    uint16_t port = 0;

    bool operator==(const TcpEndpoint& o) const { return address == o.address && port == o.port; }
};

// A row of /proc/net/tcp: the socket's owner uid and inode (0 when no process holds it any more:
// closed and orphaned, in time-wait, or still waiting in a listener's accept queue).
struct TcpSocketRow {
    uint32_t uid = 0;
    uint64_t inode = 0;
};

// Pure part: appends every row of one /proc/net/tcp or /proc/net/tcp6 text whose local end is
// exactly `local` and whose remote end is exactly `remote` (IPv4 rows and v4-mapped IPv6 rows),
// orphaned rows included. Rows that do not parse are skipped.
void collectTcpSockets(std::string_view table, const TcpEndpoint& local, const TcpEndpoint& remote,
                       std::vector<TcpSocketRow>& rows);

// The live socket whose local end is `local` and remote end is `remote`: nullopt when there is
// none, when it has no owning process, or when the rows disagree.
std::optional<TcpSocketRow> tcpSocketOwner(const TcpEndpoint& local, const TcpEndpoint& remote);

// Server side: the client's socket (local end `peer`, remote end our end `self`) is held by a
// live process of our effective uid. A client that closed before the check (its socket orphaned)
// or that runs as another user is not.
bool isSameUserPeer(const TcpEndpoint& peer, const TcpEndpoint& self);

// True when the process holds the socket of that inode among its open files.
bool processHoldsSocket(int64_t pid, uint64_t inode);

// Client side, on a connected IPv4 TCP socket: the owner uid of the server's end of exactly this
// connection (its local end our remote end, its remote end our local end). nullopt until the
// server has accepted (its end has no owner yet), when it closed, or when `fd` is no connected
// IPv4 TCP socket.
std::optional<uint32_t> serverEndOwnerUid(int fd);

// Port-only forms, for any loopback address on either end: the owner uid of
// the loopback TCP socket whose local port is localPort and whose remote port is remotePort, read
// from /proc/net/tcp and /proc/net/tcp6 (SO_PEERCRED does not work on TCP). nullopt when no such
// socket is owned by a process (none yet, a connection still waiting in the peer's accept queue,
// one already closed) or when sockets of different owners match.
std::optional<uint32_t> tcpOwnerUid(uint16_t localPort, uint16_t remotePort);

// Pure part of the above: appends the owner uid of every matching row of one /proc/net/tcp or
// /proc/net/tcp6 text. Rows that are not loopback-to-loopback, have no owning socket (inode 0)
// or do not parse are skipped.
void collectTcpOwners(std::string_view table, uint16_t localPort, uint16_t remotePort, std::vector<uint32_t>& uids);

} // namespace platform
