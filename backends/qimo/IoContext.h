// The one process-wide Asio I/O context the port layer makes its sockets on; it is never run.
#pragma once

#include <asio/io_context.hpp>

namespace qimo {

class IoContext
{
public:
    static asio::io_context& shared();
};

} // namespace qimo
