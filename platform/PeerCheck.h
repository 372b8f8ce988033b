// Owner check of the process at the other end of a loopback TCP connection.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// Owner uid of the loopback TCP socket whose local port is localPort and whose remote port is
// remotePort, read from /proc/net/tcp and /proc/net/tcp6 (SO_PEERCRED does not work on TCP).
// nullopt when no such socket is owned by a process (none yet, a connection still waiting in
// the peer's accept queue, one already closed) or when sockets of different owners match.
std::optional<uint32_t> tcpOwnerUid(uint16_t localPort, uint16_t remotePort);

// True when the socket named as above belongs to our effective uid.
// Server side: isSameUserPeer(clientPort, serverPort); client side: isSameUserPeer(serverPort, ownPort).
bool isSameUserPeer(uint16_t peerLocalPort, uint16_t peerRemotePort);

// Pure part of the above: appends the owner uid of every matching row of one /proc/net/tcp or
// /proc/net/tcp6 text. Rows that are not loopback-to-loopback, have no owning socket (inode 0)
// or do not parse are skipped.
void collectTcpOwners(std::string_view table, uint16_t localPort, uint16_t remotePort, std::vector<uint32_t>& uids);

} // namespace platform
