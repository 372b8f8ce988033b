// Result record of every port and socket operation of the backends.
#pragma once

#include <cstdint>
#include <string>

namespace qimo {

// What `code` carries (Linux error numbers, <cerrno>):
// - open: 0, or the positive errno of the failing step; text "<step>: <message>"
//   (steps "open", "set_option", "bind", "non_blocking"; an unreadable address gives EINVAL).
// - connect: 0 (also when already connected), or -errno: -ECONNREFUSED, -ETIMEDOUT when the
//   bounded wait ran out (the attempt goes on and the next call picks it up), -EINVAL for an
//   unreadable address, -EBADF when the socket is not open.
// - read / receiveFrom: the byte count (> 0); 0 when nothing is waiting; kEndOfStream when the
//   TCP peer closed; -errno otherwise (-ECONNRESET, -ENOTCONN, -EBADF).
// - write / sendTo: the byte count; -errno on failure (-EPIPE, -ECONNRESET, -EAGAIN, -EBADF).
struct IoResult {
    // The peer closed the TCP stream: negative, so callers testing `code < 0` see a failure.
    static constexpr int32_t kEndOfStream = static_cast<int32_t>(0x80000001u);

    int32_t code = 0;
    std::string text;

    bool failed() const { return code < 0; }
};

} // namespace qimo
