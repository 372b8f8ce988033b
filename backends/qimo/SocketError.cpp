// Turns Asio and system error codes into the codes and texts of IoResult.
#include "backends/qimo/SocketError.h"

#include <asio/error.hpp>

#include <cerrno>
#include <cstring>

namespace qimo {

int SocketError::errnoOf(const asio::error_code& ec)
{
    // Asio's own categories number their errors separately, so the value of an eof would read as
    // some unrelated errno.
    if (ec.category() == asio::system_category() || ec.category() == std::generic_category())
        return ec.value();
    return EIO;
}

void SocketError::setOpenFailure(IoResult& r, const char* step, const asio::error_code& ec)
{
    r.code = errnoOf(ec);
    r.text = std::string(step) + ": " + ec.message();
}

void SocketError::setIoFailure(IoResult& r, const asio::error_code& ec)
{
    // Reads and writes put their byte count in the same field, so the minus sign marks the
    // failure: EIO, 5 on Linux, becomes -5.
    r.code = -errnoOf(ec);
    r.text = ec.message();
}

void SocketError::setIoFailure(IoResult& r, int err, const std::string& text)
{
    r.code = -err;
    r.text = text.empty() ? std::string(std::strerror(err)) : text;
}

bool SocketError::wouldBlock(const asio::error_code& ec)
{
    // POSIX lets the two codes differ, so both are tested.
    return ec == asio::error::would_block || ec == asio::error::try_again;
}

} // namespace qimo
