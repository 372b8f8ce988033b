// The announcement header in front of a session description: what its first byte says.
#pragma once

#include <string_view>

struct SapHeader {
    // Version 1 with the message-type bit set: the sender withdraws its session. A datagram of
    // another version (a bare description starts with "v") says nothing.
    static bool isDeletion(std::string_view datagram);
};
