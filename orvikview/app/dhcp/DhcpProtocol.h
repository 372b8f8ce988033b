// DHCP request handling without sockets: one datagram and the lease state in, the reply out.
//
// Qt-free and free of system calls, so the fuzz target and the table tests link it alone.
// Every address here is a 32-bit value in host byte order (first octet in the top byte).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dhcp {

constexpr std::size_t kReplySize = 262;
constexpr std::size_t kOptionsOffset = 240;
constexpr std::size_t kReceiveBufferSize = 65528;
constexpr std::uint32_t kLeaseSeconds = 172800;
constexpr char kServerName[] = "Velmora DHCP server";

enum MessageType : std::uint8_t {
    Discover = 1,
    Offer = 2,
    Request = 3,
    Decline = 4,
    Ack = 5,
    Nak = 6,
    Release = 7,
    Inform = 8,
};

// One entry of the lease table. The server's own entry has no client identifier, so it is never
// offered and never matches a client.
struct Lease {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> clientId;
};

// What one run of the server serves with.
struct ServerConfig {
    std::uint32_t serverAddress = 0;
    std::uint32_t mask = 0;
    std::uint32_t rangeStart = 0;
    std::uint32_t rangeEnd = 0;
    std::uint32_t leaseSeconds = kLeaseSeconds;
    std::string hostName; // the server machine's name; empty when unknown
};

struct Range {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// Where a reply goes. Relay: to the relay agent at giaddr, on the server port.
enum class Destination { None, Broadcast, Unicast, Relay };

// One console line of the handler; code is 0 for a plain line, else the failure code.
struct Line {
    int code = 0;
    std::string text;
};

struct Outcome {
    Destination destination = Destination::None; // None: no reply is sent
    std::uint32_t address = 0;                   // target of Unicast and Relay
    std::array<std::uint8_t, kReplySize> reply{};
    std::optional<std::uint32_t> acknowledged; // address of a DHCPACK, for the lease report
    std::vector<Line> lines;
};

// Leading one bits of a mask, or -1 when a one follows a zero.
int maskPrefixLength(std::uint32_t mask);

// The addresses offered on a card. Up to a /24 the first three octets of the card's address with
// .2 to .252; for a longer mask the subnet's host addresses without its network and broadcast
// address (both addresses of a /31, the card's own for a /32). Nothing for a broken mask.
std::optional<Range> addressRange(std::uint32_t address, std::uint32_t mask);

// Strict dotted-quad text ("192.168.1.10"); nothing for any other text.
std::optional<std::uint32_t> parseAddress(const std::string& text);
std::string dottedAddress(std::uint32_t address);

// A received host name made safe for a console or log line: cut at the first NUL, at most 255
// bytes, control bytes written as \xNN.
std::string printableName(const std::uint8_t* data, std::size_t length);

// A lease table for a new run: only the server's own entry.
std::vector<Lease> newLeaseTable(std::uint32_t serverAddress);

// Handles one datagram. table and lastOffered are the server's state and are updated in place;
// lastOffered is empty until the first DHCPDISCOVER ever handled.
Outcome handleRequest(const std::uint8_t* data, std::size_t length, const ServerConfig& config,
                      std::vector<Lease>& table, std::optional<std::uint32_t>& lastOffered);

} // namespace dhcp
