// Turns Asio and system error codes into the codes and texts of IoResult.
#pragma once

#include "backends/qimo/IoResult.h"

#include <asio/error_code.hpp>

#include <string>

namespace qimo {

class SocketError
{
public:
    // The errno behind an Asio error (EIO for errors of Asio's own categories).
    static int errnoOf(const asio::error_code& ec);

    // Failure of an open step: positive errno, text "<step>: <message>".
    static void setOpenFailure(IoResult& r, const char* step, const asio::error_code& ec);
    // Failure of an I/O call: negated errno, text = the system's message.
    static void setIoFailure(IoResult& r, const asio::error_code& ec);
    static void setIoFailure(IoResult& r, int err, const std::string& text);

    static bool wouldBlock(const asio::error_code& ec);
};

} // namespace qimo
