// One accepted link's socket on the GUI thread.
#include "orvikview/app/link/LinkSocket.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

platform::TcpEndpoint endpointOf(const sockaddr_in& a)
{
    return platform::TcpEndpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

} // namespace

// The object owns the descriptor from here on; close() or the destructor closes it.
LinkSocket::LinkSocket(int fd, QObject* parent) : QObject(parent), m_fd(fd)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    // Commands are small and the operator waits for them.
    const int one = 1;
    ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getpeername(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET)
        m_peer = endpointOf(a);
    // getpeername() writes the length it used into len, so it is set again before the next call.
    len = sizeof a;
    if (::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET)
        m_local = endpointOf(a);

    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, [this]() { emit readable(); });
    m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
    // A socket with free buffer space counts as writable all the time, so this notifier is on only
    // while write() has left bytes queued.
    m_writeNotifier->setEnabled(false);
    connect(m_writeNotifier, &QSocketNotifier::activated, this, [this]() { flushQueue(); });
}

LinkSocket::~LinkSocket()
{
    close();
}

void LinkSocket::close()
{
    // Closing twice does nothing, which lets the destructor call this after an explicit close.
    if (m_fd < 0)
        return;
    // Notifiers must let go of the descriptor before it closes; one of them may be the caller.
    m_readNotifier->setEnabled(false);
    m_writeNotifier->setEnabled(false);
    m_readNotifier->deleteLater();
    m_writeNotifier->deleteLater();
    // Null notifiers tell setReadNotify() and flushQueue() that the socket is closed.
    m_readNotifier = nullptr;
    m_writeNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    m_outPos = 0;
}

void LinkSocket::setReadNotify(bool on)
{
    // Once the end was seen, reading stays off: an ended socket remains readable and would signal
    // without pause.
    if (m_readNotifier != nullptr)
        m_readNotifier->setEnabled(on && !m_ended);
}

LinkSocket::Read LinkSocket::readAvailable(std::string& into, std::size_t limit)
{
    Read r;
    if (m_fd < 0 || m_ended) {
        r.ended = true;
        return r;
    }
    char buf[64 * 1024];
    while (r.bytes < limit) {
        // With a limit of 100000, a full first read takes 65536 bytes and the next asks for 34464
        // at most, so the limit is never passed.
        const std::size_t want = std::min(sizeof buf, limit - r.bytes);
        const ssize_t n = ::recv(m_fd, buf, want, 0);
        if (n > 0) {
            into.append(buf, static_cast<std::size_t>(n));
            r.bytes += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return r;
        // An orderly end, or a reset: either way nothing more comes.
        r.ended = true;
        // An orderly end leaves the error unset; only a failed recv() fills it.
        if (n < 0)
            r.error = std::strerror(errno);
        m_ended = true;
        m_readNotifier->setEnabled(false);
        m_writeNotifier->setEnabled(false);
        return r;
    }
    // The limit was reached before the socket ran dry, so more bytes may be waiting, though not
    // surely.
    r.more = true;
    return r;
}

bool LinkSocket::write(std::string_view bytes)
{
    // The cap is tested for the whole message before any byte is sent, so a message refused for
    // size is not cut in half.
    if (!isOpen() || queuedBytes() + bytes.size() > kMaxQueuedBytes)
        return false;
    // Sending directly is allowed only with an empty queue; otherwise these bytes would overtake
    // the queued ones.
    if (queuedBytes() == 0) {
        m_out.clear();
        m_outPos = 0;
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            // The peer is gone; the read side reports the end.
            return false;
        }
        // Only the unsent rest is queued: if 600 of 1000 bytes went out, 400 remain.
        bytes.remove_prefix(sent);
        if (bytes.empty())
            return true;
    }
    // The sent front is cut off only once it is more than half, so each cut moves fewer bytes than
    // it frees.
    if (m_outPos * 2 > m_out.size()) {
        m_out.erase(0, m_outPos);
        m_outPos = 0;
    }
    m_out.append(bytes.data(), bytes.size());
    m_writeNotifier->setEnabled(true);
    return true;
}

void LinkSocket::flushQueue()
{
    while (m_fd >= 0 && m_outPos < m_out.size()) {
        const ssize_t n = ::send(m_fd, m_out.data() + m_outPos, m_out.size() - m_outPos, MSG_NOSIGNAL);
        if (n > 0) {
            m_outPos += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // the notifier calls again when there is room
        m_outPos = m_out.size(); // the peer is gone; the read side reports the end
    }
    // Reached when everything was sent or given up; a full socket returns above with its queue
    // intact.
    m_out.clear();
    m_outPos = 0;
    if (m_writeNotifier != nullptr)
        m_writeNotifier->setEnabled(false);
}
