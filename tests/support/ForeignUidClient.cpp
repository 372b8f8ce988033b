// A loopback client run under another uid (a forked child), for tests of the same-user check.
#include "tests/support/ForeignUidClient.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace fakes {

// Forks a child that drops to another uid, connects to a loopback server and watches whether the
// server closes the link. The child reports back in two ways: its source port through a pipe, and
// the result as its exit code. In the parent, wait and poll reap the child and ended turns the
// code into an Outcome, which is kept for later calls. m_pid is not reset afterwards, so one
// object runs one child.
bool ForeignUidClient::canRun()
{
    return ::geteuid() == 0;
}

ForeignUidClient::~ForeignUidClient()
{
    // The outcome leaves Running only after the child was reaped, so this test keeps the kill from
    // hitting a pid the system may have reused. The waitpid after it leaves no zombie.
    if (m_pid > 0 && m_outcome == Outcome::Running) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_pipe >= 0)
        ::close(m_pipe);
}

bool ForeignUidClient::start(uint16_t port, uint32_t uid, const std::string& bytes, std::chrono::milliseconds limit)
{
    return start(port, uid, bytes, limit, Source());
}

bool ForeignUidClient::start(uint16_t port, uint32_t uid, const std::string& bytes, std::chrono::milliseconds limit,
                             const Source& source)
{
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_port = htons(source.port);
    // With only a port given, the zeroed sin_addr means any address.
    const bool bindOwn = !source.address.empty() || source.port != 0;
    if (!source.address.empty() && ::inet_pton(AF_INET, source.address.c_str(), &own.sin_addr) != 1)
        return false;
    const bool closeAfter = source.closeAfter;
    int fds[2];
    // m_pid is tested first, so a second start is refused before a pipe is opened.
    if (m_pid > 0 || ::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const char* data = bytes.data();
    const size_t size = bytes.size();
    const int waitMs = static_cast<int>(limit.count());
    const pid_t pid = ::fork();
    // m_pid is still -1 here, so start may be tried again.
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid == 0) {
        // Exit 0: the server closed the link (or, with closeAfter, the child closed it); 1: still
        // open at the limit; 2: could not set up.
        ::close(fds[0]);
        const gid_t gid = static_cast<gid_t>(uid);
        // Groups and gid go first, because after setresuid the process no longer has the right to
        // change them. Setting real, effective and saved ids together leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || (bindOwn && ::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0))
            ::_exit(2);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            ::_exit(2);
        // From here sa holds the child's own end instead of the server's address.
        socklen_t len = sizeof sa;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
        const uint16_t own = ntohs(sa.sin_port);
        // Two bytes are written to a pipe in one piece, so the parent sees the whole port or
        // nothing.
        if (::write(fds[1], &own, sizeof own) != static_cast<ssize_t>(sizeof own))
            ::_exit(2);
        size_t sent = 0;
        while (sent < size) {
            // Without MSG_NOSIGNAL a closed link would kill the child by SIGPIPE, and ended would
            // report Failed.
            const ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break; // a refused link may already be gone
            sent += static_cast<size_t>(n);
        }
        if (closeAfter) {
            ::close(fd);
            ::_exit(0);
        }
        char sink[256];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // Each poll gets the full waitMs, so data from the server restarts the wait.
            const int r = ::poll(&p, 1, waitMs);
            if (r == 0)
                ::_exit(1);
            if (r < 0 && errno == EINTR)
                continue;
            // End of stream and a reset link both count as closed; received data is dropped.
            const ssize_t n = ::recv(fd, sink, sizeof sink, 0);
            if (n <= 0)
                ::_exit(0);
        }
    }
    ::close(fds[1]);
    m_pipe = fds[0];
    ::fcntl(m_pipe, F_SETFL, O_NONBLOCK);
    m_pid = pid;
    m_outcome = Outcome::Running;
    return true;
}

ForeignUidClient::Outcome ForeignUidClient::wait()
{
    // Never blocks for a child that was not started or has already ended; poll gives Failed or the
    // stored outcome.
    if (m_pid <= 0 || m_outcome != Outcome::Running)
        return poll();
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    return ended(status);
}

ForeignUidClient::Outcome ForeignUidClient::ended(int status)
{
    localPort();
    // A child killed by a signal has no exit code and counts as Failed, as does code 2.
    if (!WIFEXITED(status))
        m_outcome = Outcome::Failed;
    else if (WEXITSTATUS(status) == 0)
        m_outcome = Outcome::ClosedByServer;
    else if (WEXITSTATUS(status) == 1)
        m_outcome = Outcome::StillOpen;
    else
        m_outcome = Outcome::Failed;
    return m_outcome;
}

uint16_t ForeignUidClient::localPort()
{
    if (m_localPort == 0 && m_pipe >= 0) {
        uint16_t port = 0;
        // An empty pipe gives -1 and a closed one 0, so the port stays 0 and a later call tries
        // again.
        if (::read(m_pipe, &port, sizeof port) == static_cast<ssize_t>(sizeof port))
            m_localPort = port;
    }
    return m_localPort;
}

ForeignUidClient::Outcome ForeignUidClient::poll()
{
    if (m_pid <= 0 || m_outcome != Outcome::Running)
        return m_pid <= 0 ? Outcome::Failed : m_outcome;
    int status = 0;
    // WNOHANG returns 0 while the child runs; its pid comes back once, when it is reaped.
    if (::waitpid(m_pid, &status, WNOHANG) != m_pid)
        return Outcome::Running;
    return ended(status);
}

} // namespace fakes
