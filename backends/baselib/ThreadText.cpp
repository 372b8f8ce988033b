// The calling thread's id in decimal.
#include "backends/baselib/ThreadText.h"

#include "platform/ThreadId.h"

namespace qimo {

std::string thread_text()
{
    return std::to_string(platform::currentThreadId());
}

} // namespace qimo
