// What a fake unit on loopback records of each request and how a test tells it to answer: the
// parts every fake unit shares, whatever protocol its parameter model speaks.
#pragma once

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

enum class UnitTransport { Udp, Tcp };

struct UnitRequest {
    UnitTransport transport = UnitTransport::Udp;
    uint16_t port = 0; // the unit's port it arrived on
    std::string fromIp;
    uint16_t fromPort = 0;
    std::string bytes;   // the datagram, or the TCP text without its length
    nlohmann::json json; // discarded when the bytes are not JSON
    std::string ops;     // the "ops" text, empty when absent
    std::chrono::steady_clock::time_point at;
};

// How the unit answers requests of one "ops" (or every ops without a rule of its own).
struct ReplyRule {
    enum class Mode { Answer, Silent, Garbage, Custom };
    Mode mode = Mode::Answer;
    std::vector<std::string> texts;   // Custom: each text is sent as a reply of its own, in order
    std::string garbage = "garbage}"; // Garbage: sent in place of the reply
    int delayMs = 0;                  // answer late
    int gapMs = 0;                    // pause between replies and between parts of one reply
    bool fromOtherAddress = false;    // answer from the unit's second address instead
    std::string otherFirst;           // when set: sent first, from the second address
    // Sent first, in order, from these UDP ports of the unit's own address (0: the port asked).
    std::vector<std::pair<uint16_t, std::string>> ownAddressFirst;
    int splitParts = 1;               // each reply cut into this many datagrams / TCP writes
    int uses = -1;                    // the rule serves this many requests, then is dropped
};

} // namespace fakes
