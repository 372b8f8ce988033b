// The one process-wide Asio I/O context the port layer makes its sockets on; it is never run.
#include "backends/qimo/IoContext.h"

namespace qimo {

asio::io_context& IoContext::shared()
{
    // Never destroyed: ports held by other statics may still close their sockets during exit.
    static asio::io_context* g_context = new asio::io_context;
    return *g_context;
}

} // namespace qimo
