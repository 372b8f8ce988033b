// Any bytes as a /proc/net/tcp table: the owner and socket readers must not crash or read out of
// bounds.
#include "platform/PeerCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint32_t> uids;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::collectTcpOwners(text, 0xB3AB, 0x1A0A, uids);
    platform::collectTcpOwners(text, 0, 0, uids);
    std::vector<platform::TcpSocketRow> rows;
    platform::collectTcpSockets(text, {0x7f000002, 0x1A0A}, {0x7f000001, 0x1A0A}, rows);
    platform::collectTcpSockets(text, {}, {}, rows);
    return 0;
}
