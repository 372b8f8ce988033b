// Closing either helper's non-blocking Asio socket, whatever state it is in.
#pragma once

#include "backends/qimo/SocketError.h"

#include <asio/error_code.hpp>

namespace qimo {

// A non-blocking socket may refuse the close with would-block; it is closed blocking then.
template <typename Socket>
void closeSocketQuietly(Socket& socket)
{
    if (!socket.is_open())
        return;
    asio::error_code ec;
    socket.close(ec);
    if (SocketError::wouldBlock(ec)) {
        socket.non_blocking(false, ec);
        socket.close(ec);
    }
}

} // namespace qimo
