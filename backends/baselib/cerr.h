// Result record of every socket operation and callback: a byte count or a negative error code.
#pragma once

#include <cstdint>
#include <string>

namespace qimo {

struct cerr {
    // Special codes, negative when read as int.
    static constexpr int kWouldBlock = static_cast<int>(0x80000001u); // not an error
    static constexpr int kPeerClosed = static_cast<int>(0x80000002u);
    static constexpr int kQueueTimeout = static_cast<int>(0x80000003u);
    static constexpr int kQueueBlocked = static_cast<int>(0x80000004u);

    int code = 0;
    std::string msg;
};

} // namespace qimo
