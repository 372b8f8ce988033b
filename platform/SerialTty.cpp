// One serial port of the system, opened raw at 115200 8N1 and held exclusively (POSIX termios).
#include "platform/SerialTty.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

// Takes one descriptor through open, reads guarded by poll, writes bound by a deadline, and close.
// The descriptor is the only state: negative means closed, and it is stored once locking and
// configuring have both worked. It stays non-blocking, so any waiting is done in poll. Failures
// give an errno, negated in read and write, with a text that names the failing step.
std::string message(const char* step, int err)
{
    return std::string(step) + ": " + std::strerror(err);
}

// Edits the settings the port already has, so flags not named here keep their value.
bool configure(int fd, std::string& error, int& err)
{
    termios t{};
    if (::tcgetattr(fd, &t) != 0) {
        err = errno;
        error = message("tcgetattr", err);
        return false;
    }
    // Frames hold 0x11, 0x13, 0x0A and 0x0D: nothing may be taken for flow control or line ends.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF |
                                        IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    t.c_cflag |= CS8 | CREAD | CLOCAL; // CRTSCTS untouched: as the port has it
    // With both at zero a read of an empty queue may return 0, the same value as a hang-up; read()
    // therefore polls first.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::cfsetispeed(&t, B115200) != 0 || ::cfsetospeed(&t, B115200) != 0 || ::tcsetattr(fd, TCSANOW, &t) != 0) {
        err = errno;
        error = message("tcsetattr", err);
        return false;
    }
    return true;
}

} // namespace

SerialTty::~SerialTty()
{
    std::string ignored;
    close(ignored);
}

int SerialTty::open(const std::string& path, std::string& error)
{
    if (m_fd >= 0) {
        error = "open: already open";
        return EBUSY;
    }
    // O_NOCTTY keeps the port from becoming the controlling terminal. O_CLOEXEC keeps started
    // programs from inheriting the descriptor, and with it the lock.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        error = message("open", err);
        return err;
    }
    // Locked before configure() runs, so a port locked elsewhere keeps its settings.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno == EWOULDBLOCK ? EACCES : errno;
        error = message("open", err) + " (the port is held by another program)";
        ::close(fd);
        return err;
    }
    int err = 0;
    if (!configure(fd, error, err)) {
        ::close(fd);
        return err;
    }
    m_fd = fd;
    error.clear();
    return 0;
}

int SerialTty::close(std::string& error)
{
    if (m_fd < 0)
        return 0;
    const int fd = m_fd;
    // Forgotten before the call: Linux frees the number even when close fails, and a second try
    // could hit a descriptor opened since.
    m_fd = -1;
    if (::close(fd) != 0) {
        const int err = errno;
        error = message("close", err);
        return err;
    }
    return 0;
}

long SerialTty::read(char* out, std::size_t size, std::string& error)
{
    if (m_fd < 0) {
        error = message("read", EBADF);
        return -EBADF;
    }
    pollfd p{m_fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0) {
        const int err = errno;
        if (err == EINTR)
            return 0;
        error = message("poll", err);
        return -err;
    }
    // POLLIN is looked at first, so bytes that came in before a hang-up are still delivered.
    if (!(p.revents & POLLIN)) {
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            error = "read: the other end hung up";
            return -EIO;
        }
        return 0;
    }
    const ssize_t n = ::read(m_fd, out, size);
    if (n > 0)
        return static_cast<long>(n);
    if (n == 0) {
        error = "read: the other end hung up";
        return -EIO;
    }
    const int err = errno;
    if (err == EAGAIN || err == EWOULDBLOCK || err == EINTR)
        return 0;
    error = message("read", err);
    return -err;
}

long SerialTty::write(const char* data, std::size_t size, std::string& error)
{
    if (m_fd < 0) {
        error = message("write", EBADF);
        return -EBADF;
    }
    // One deadline for the whole call, not per chunk: if 100 bytes go out as 60 and 40, both share
    // it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWriteLimitMs);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        // A write that takes nothing is handled like a full queue.
        const int err = n < 0 ? errno : EAGAIN;
        if (err == EINTR)
            continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
            error = message("write", err);
            return -err;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            error = message("write", ETIMEDOUT);
            return -ETIMEDOUT;
        }
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(left.count()));
        // After a timeout or an interrupted poll revents is still 0, and the loop tries the write
        // again before it looks at the deadline.
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            error = "write: the other end hung up";
            return -EIO;
        }
    }
    return static_cast<long>(done);
}

bool SerialTty::waitReadable(int ms) const
{
    if (m_fd < 0)
        return false;
    pollfd p{m_fd, POLLIN, 0};
    // A hang-up also makes poll return above 0; the next read then reports it.
    return ::poll(&p, 1, ms) > 0;
}

} // namespace platform
