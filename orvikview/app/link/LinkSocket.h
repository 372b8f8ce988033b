// One accepted link's socket on the GUI thread: non-blocking reads of everything it holds, writes
// queued while the kernel's buffer is full, and a read notifier that its owner may switch off
// while it reads on a timer instead.
#pragma once

#include "platform/PeerCheck.h"

#include <QObject>

#include <cstddef>
#include <string>
#include <string_view>

class QSocketNotifier;

class LinkSocket : public QObject
{
    Q_OBJECT

public:
    // Unsent bytes a link may hold before further writes are refused (a backend that stopped
    // reading must not grow the GUI without bound).
    static constexpr std::size_t kMaxQueuedBytes = 64u * 1024u * 1024u;

    struct Read {
        std::size_t bytes = 0; // appended by this read
        bool more = false;     // stopped at the limit with bytes still waiting
        bool ended = false;    // the peer closed its end or the link failed
        std::string error;     // why it failed (empty for an orderly close)
    };

    // --- construction ---
    // Takes a connected TCP descriptor; it is closed with this object.
    LinkSocket(int fd, QObject* parent);
    ~LinkSocket() override;
    LinkSocket(const LinkSocket&) = delete;
    LinkSocket& operator=(const LinkSocket&) = delete;

    // --- state ---
    // Connected and not yet seen to end.
    bool isOpen() const { return m_fd >= 0 && !m_ended; }
    const platform::TcpEndpoint& peer() const { return m_peer; }
    const platform::TcpEndpoint& local() const { return m_local; }
    std::size_t queuedBytes() const { return m_out.size() - m_outPos; }

    // --- reading ---
    // Appends what the socket holds, up to `limit` bytes, to `into`.
    Read readAvailable(std::string& into, std::size_t limit);
    // Whether readable() is emitted when bytes arrive (on after construction).
    void setReadNotify(bool on);

    // --- writing ---
    // Sends what the kernel takes now and queues the rest. False (nothing written) when the link
    // is closed or its queue would pass kMaxQueuedBytes.
    bool write(std::string_view bytes);

    // Closes the descriptor; nothing is read or written afterwards.
    void close();

signals:
    // Bytes (or the end of the stream) wait to be read.
    void readable();

private:
    void flushQueue();

    int m_fd = -1;
    bool m_ended = false;
    platform::TcpEndpoint m_peer;
    platform::TcpEndpoint m_local;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    std::string m_out;       // queued bytes, the unsent ones from m_outPos
    std::size_t m_outPos = 0;
};
