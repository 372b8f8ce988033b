// A wake-up a thread can wait on beside its sockets.
#include "backends/baselib/wake_event.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace qimo {

wake_event::wake_event() : m_fd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

wake_event::~wake_event()
{
    ::close(m_fd);
}

void wake_event::signal() const noexcept
{
    const uint64_t one = 1;
    // Fails only when the counter is full, and then a wake-up is pending anyway.
    const ssize_t n = ::write(m_fd, &one, sizeof one);
    (void)n;
}

bool wake_event::clear() const noexcept
{
    uint64_t count = 0;
    return ::read(m_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count);
}

bool wake_event::wait_until(std::optional<clock::time_point> deadline) const
{
    for (;;) {
        const poll_timeout timeout(deadline);
        pollfd p{m_fd, POLLIN, 0};
        const int n = ::ppoll(&p, 1, timeout.get(), nullptr);
        if (n > 0)
            return clear();
        if (n == 0 || errno != EINTR)
            return false;
        // A signal: its handler may have signalled us; the next round sees it.
    }
}

poll_timeout::poll_timeout(std::optional<wake_event::clock::time_point> deadline) : m_infinite(!deadline)
{
    if (!deadline)
        return;
    const auto left = *deadline - wake_event::clock::now();
    const auto ns = left.count() > 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(left).count() : 0;
    m_spec.tv_sec = static_cast<time_t>(ns / 1000000000);
    m_spec.tv_nsec = static_cast<long>(ns % 1000000000);
}

} // namespace qimo
