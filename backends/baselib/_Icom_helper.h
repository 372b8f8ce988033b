// Endpoint interface of the communicator: one socket with its per-peer read buffers and write
// queue. Used only under its connection's block lock; it takes no lock itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "backends/baselib/cerr.h"
#include "backends/baselib/communicator.h"
#include "backends/baselib/rtti_index_cache.h"

namespace qimo::coms {

class communicator::_Icom_helper : public rtti_index_cache<com_index::tag>, public nocopyable
{
public:
    // Bytes a sender may leave unconsumed, and senders kept per endpoint: a sender whose
    // announcements keep failing, or a flood of senders, cannot grow memory without bound.
    static constexpr std::size_t kPeerBufferCap = 64 * 1024;
    static constexpr std::size_t kMaxPeers = 256;
    static constexpr std::size_t kReadSize = 4096;

    explicit _Icom_helper(com_index::tag kind) : rtti_index_cache(kind) {}
    virtual ~_Icom_helper() = default;

    virtual void connect(cerr& result) = 0;
    virtual void read(cerr& result, std::string& peer, std::string& data) = 0;
    virtual void write(cerr& result, const std::string& destination, const std::string& data) = 0;
    virtual std::string name() const = 0;
    virtual std::string key() const;
    virtual bool is_open() const = 0;
    virtual bool is_connected() const = 0;
    // The socket the communicator's loop waits on; -1 when there is none to wait on (the loop
    // then reads the endpoint at a short period).
    virtual int poll_fd() const { return -1; }

    // Held around every use of the endpoint, its buffers and its queue (by its connection block).
    std::recursive_mutex& io_mutex() const { return m_ioMutex; }

    // --- read buffers ---
    std::string& buffer(const std::string& peer);
    const std::string* find_buffer(const std::string& peer) const;
    // The owner's note on the peer's buffer (created with the buffer).
    buffer_note& note(const std::string& peer);
    struct append_result {
        std::size_t dropped_bytes = 0; // old bytes of this peer dropped for the cap
        std::string dropped_peer;      // the oldest peer dropped for the peer limit
    };
    append_result append(const std::string& peer, const std::string& data);
    // Removes min(n, size) bytes from the front; a buffer left empty is forgotten, so only senders
    // with bytes waiting count towards the sender limit.
    void consume(const std::string& peer, std::size_t n);
    // Forgets the peer's buffer when it is empty.
    void release_if_empty(const std::string& peer);
    std::size_t peer_count() const { return m_buffers.size(); }

    // --- write queue ---
    std::deque<std::shared_ptr<_Write_pack>>& queue() { return m_queue; }
    std::size_t queue_size() const { return m_queue.size(); }
    // False when the queue is full (the pack is dropped).
    bool push(int kind, const interval_timer& timer, const std::string& destination, const std::string& data);

private:
    struct peer_buffer {
        std::string data;
        uint64_t order = 0; // creation order, to drop the oldest sender
        buffer_note note;
    };
    peer_buffer& slot(const std::string& peer);
    std::map<std::string, peer_buffer> m_buffers;
    uint64_t m_nextOrder = 0;
    std::deque<std::shared_ptr<_Write_pack>> m_queue;
    mutable std::recursive_mutex m_ioMutex;
};

} // namespace qimo::coms
