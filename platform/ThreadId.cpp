// Operating-system id of the calling thread (Linux: gettid).
#include "platform/ThreadId.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

long long currentThreadId() noexcept
{
    // The raw syscall works on every glibc and is async-signal-safe.
    return static_cast<long long>(::syscall(SYS_gettid));
}

} // namespace platform
