// Operating-system id of the calling thread, as logs and crash reports print it.
#pragma once

namespace platform {

// The kernel's thread id (the process id for the main thread); async-signal-safe.
long long currentThreadId() noexcept;

} // namespace platform
