// A wake-up that a thread can wait on beside its sockets: an eventfd that any thread, or a
// signal handler, makes readable.
#pragma once

#include <chrono>
#include <optional>

#include "backends/baselib/nocopyable.h"

namespace qimo {

class wake_event : public nocopyable
{
public:
    using clock = std::chrono::steady_clock;

    // A descriptor that cannot be made raises std::system_error.
    wake_event();
    ~wake_event();

    // Makes the next (or the current) wait return. Async-signal-safe.
    void signal() const noexcept;
    // Takes the pending wake-ups; true when there was one.
    bool clear() const noexcept;
    // Waits until signalled or the deadline (none: no time-out); true when signalled. Clears.
    bool wait_until(std::optional<clock::time_point> deadline) const;
    // For a poll set of its own: readable while a wake-up is pending.
    int fd() const { return m_fd; }

private:
    int m_fd = -1;
};

// Time-out of a poll from a deadline: none waits for ever, a past one not at all.
struct poll_timeout {
    explicit poll_timeout(std::optional<wake_event::clock::time_point> deadline);
    // For ppoll: nullptr waits for ever.
    const struct timespec* get() const { return m_infinite ? nullptr : &m_spec; }

private:
    bool m_infinite = true;
    struct timespec m_spec {
    };
};

} // namespace qimo
