// Single-instance lock (Linux: flock on an open file; released by the kernel with the process).
#include "platform/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace platform {

// Holds the lock for exactly as long as the descriptor stays open: acquire stores it only once
// flock succeeds, and release closes it.
InstanceLock::InstanceLock(std::string path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Result InstanceLock::acquire()
{
    // A second open of the file would conflict with our own lock and report HeldElsewhere.
    if (m_fd >= 0)
        return Result::Acquired;
    m_error.clear();
    const int fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        m_error = m_path + ": " + std::error_code(errno, std::generic_category()).message();
        return Result::Failed;
    }
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // Kept because close() may change errno, which decides both message and result:
        // EWOULDBLOCK means another holder.
        const int err = errno;
        ::close(fd);
        m_error = m_path + ": " + std::error_code(err, std::generic_category()).message();
        return err == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
    }
    m_fd = fd;
    return Result::Acquired;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace platform
