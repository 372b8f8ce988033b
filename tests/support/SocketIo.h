// Socket plumbing the fakes share: bound sockets, a claimed loopback address, reads and full writes.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fakes::sockio {

// False when the address is not a dotted IPv4 address.
bool makeAddr(const std::string& ip, uint16_t port, sockaddr_in& out);
std::string ipText(const sockaddr_in& addr);

// A UDP socket bound to ip:port (0: any free port); -1 on failure.
int bindUdp(const std::string& ip, uint16_t port, int flags = 0);
// A TCP socket with SO_REUSEADDR bound to ip:port, listening when backlog > 0; -1 on failure.
// `port` becomes the bound port (so 0 asks for any free one).
int bindTcp(const std::string& ip, uint16_t& port, int flags, int backlog);

// The port whose bind claims a loopback address for one fake or test.
constexpr uint16_t kClaimPort = 8999;

// Binds UDP port 8999 of a loopback address that no other claim holds (the bind is the claim)
// and where every port in `mustBeFree` could be bound; returns the socket, `ip` its address.
// -1 when the whole range is taken.
int claimLoopback(std::string& ip, const std::vector<uint16_t>& mustBeFree, int flags);

enum class Read { Data, Idle, Closed };
// One recv appended to `into`: Data when bytes came, Idle when none were ready (or a signal cut
// in), Closed at the end of the stream or on an error.
Read readSome(int fd, std::string& into);
// Reads until nothing more is ready; false once the peer closed its side or the socket failed.
bool readAvailable(int fd, std::string& into);

// Writes every byte, waiting for room while the peer's side is full; gives up at the deadline so
// a peer that stopped reading cannot hang a test that sets one.
bool sendAll(int fd, std::string_view bytes,
             std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

} // namespace fakes::sockio
