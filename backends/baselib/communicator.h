// Socket layer of the network-audio backend: a table of connections under text keys, served from
// one loop thread (connect, read, write), reporting through a reader and a sender callback.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/baselib/cerr.h"
#include "backends/baselib/interval_timer.h"
#include "backends/baselib/nocopyable.h"
#include "backends/baselib/repeat_gate.h"
#include "backends/baselib/thread_pool.h"
#include "backends/baselib/wake_event.h"

namespace qimo::coms {

struct com_index {
    enum tag : int { udp = 0, tcp_c = 1 };
};

// What the owner learnt of a sender's unconsumed bytes, kept with them: the endpoint forgets it
// whenever those bytes change other than by an append (consumed, dropped, a new buffer).
struct buffer_note {
    std::size_t size = 0; // the buffer's size when the note was made
    uint32_t bits = 0;
};

// The arguments of a reader call, handed on by the owner.
struct cb_node {
    int code = 0;
    std::string msg;
    std::string key;
    std::string peer;
};

class communicator : public nocopyable
{
public:
    class _Icom_helper;
    class _Tcp_c_helper;
    class _Udp_helper;
    struct _Com_block;
    struct _Write_pack;

    using callback = std::function<void(const cerr&, const std::string& key, const std::string& peer)>;
    using table = std::map<std::string, std::shared_ptr<_Com_block>>;
    using timeout_callback = std::function<void(const std::string& key, const double& period)>;

    static constexpr std::size_t kMaxQueuedPacks = 4096;
    static constexpr int kBatchPacks = 10;
    // Reads of one connection per wake-up: what queued meanwhile is drained, and one busy
    // connection cannot hold the others up for long.
    static constexpr int kReadsPerWake = 256;
    // The loop waits on the sockets; these are its only timed wake-ups: an endpoint without a
    // socket is read at the first, a connect in progress is tried again at the first, a refused
    // one at the second, and a connection whose read failed is read again after the second.
    static constexpr std::chrono::milliseconds kPollPeriod{1};
    static constexpr std::chrono::milliseconds kRetryPeriod{100};

    // Pooled variant: default callbacks, loop thread started. Thread failure raises std::system_error.
    explicit communicator(std::shared_ptr<thread_pool> pool);
    // Own-thread variant: a task thread and a fast loop without write step, no default callbacks.
    communicator();
    // Pooled variant without a loop thread: the caller drives it with tick() (tests).
    struct manual_t {
    };
    explicit communicator(manual_t);
    ~communicator();

    cerr open_tcp(const std::string& host, const std::string& bind, uint16_t port);
    // A UDP endpoint named ip:port. With a group the socket binds group:port instead, so it can
    // receive that group's datagrams, and keeps only those that came in on ip's interface.
    cerr open_udp(const std::string& ip, uint16_t port, const std::string& group = "");
    cerr join(const std::string& key, const std::string& group);
    // Registers the endpoint under its key, replacing (and releasing) any block stored there.
    void add(const std::shared_ptr<_Icom_helper>& endpoint);
    std::shared_ptr<_Com_block> find(const std::string& key) const;
    // Queues text for destination on key's endpoint; an unknown key or empty text queues nothing.
    void send(const std::string& key, const std::string& destination, const std::string& text,
              const interval_timer& timer);
    std::string take(const std::string& key, const std::string& peer) const;
    void consume(const std::string& key, const std::string& peer, std::size_t count);
    // Runs fn on the peer's read buffer and its note under the connection's lock (no copy); false
    // when the key is unknown. A buffer fn leaves empty is forgotten.
    bool with_buffer(const std::string& key, const std::string& peer,
                     const std::function<void(std::string&, buffer_note&)>& fn);
    void close_all();
    // Serving period of one connection's queue.
    void set_pacing(const std::string& key, double seconds);
    // Pause after each drain of one connection (datagrams meanwhile wait in the socket and are
    // read together); a drain that hit kReadsPerWake is not paused.
    void set_read_holdoff(const std::string& key, double seconds);
    void stop();
    // True from construction (threaded variants) until stop.
    bool running() const { return m_running.load(); }
    std::size_t size() const;

    // Installed before a connection opens; read once per tick by the loop.
    void set_reader(callback reader);
    void set_sender(callback sender);
    void set_timeouts(timeout_callback block, timeout_callback wait);
    void post_task(std::function<void()> task); // own-thread variant
    // Makes the loop look at its table and queues now (send, add and close_all do it themselves).
    void wake();

    // 0 single-pack mode, 1 batch mode.
    std::atomic<int> write_mode{0};

    // One loop pass without the wait: connect, read (drain) and write every connection once,
    // each step that is due.
    void tick();

    static std::string make_key(int kind, const std::string& text);
    static std::string strip_key(const std::string& text);

private:
    void install_defaults();
    void loop();
    void loop2();
    // The body of loop (pooled: reads and the write step) and loop2 (own thread: reads and the
    // call-outs), until stop.
    void serve(bool own);
    void task_loop();
    // Blocks until a socket is ready, a timer of a connection is due, or a wake-up; returns the
    // table it waited on and fills readable with the blocks whose socket is ready to read.
    table wait_for_work(bool writes, bool callouts, std::vector<const _Com_block*>& readable);
    // One pass over the table: connect, read (all, or after a wait the readable ones), and the
    // write step (pooled) or the call-outs (own thread).
    void pass(const table& copy, const std::vector<const _Com_block*>* readable, bool own);
    // Whether the pass reads the block: after a wait, when its socket was readable, it has none
    // to wait on, or its pause has run out.
    static bool read_due(_Com_block& block, const std::vector<const _Com_block*>* readable);
    void callouts(const std::string& key, _Com_block& block, const timeout_callback* onBlock,
                  const timeout_callback* onWait);
    void print_gated(const std::string& key, const std::string& text);
    table snapshot() const;
    void connect_task(const std::string& key, _Com_block& block);
    void poll_read(const std::string& key, _Com_block& block, const callback& reader);
    void batch_write(const std::string& key, _Com_block& block, const callback& sender);
    void single_write(const std::string& key, _Com_block& block, const callback& sender);
    void remove_if_same(const std::string& key, const std::shared_ptr<_Com_block>& block);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
    wake_event m_wake;
    // Per-datagram warnings of a flood are printed once a window, then counted.
    repeat_gate m_printGate;
    std::thread m_loop;
    std::shared_ptr<thread_pool> m_pool;
    table m_table;
    mutable std::recursive_mutex m_tableMutex;

    mutable std::mutex m_cbMutex;
    std::shared_ptr<const callback> m_reader;
    std::shared_ptr<const callback> m_sender;
    std::shared_ptr<const timeout_callback> m_blockTimeout;
    std::shared_ptr<const timeout_callback> m_waitTimeout;

    // own-thread variant
    bool m_ownThread = false;
    std::thread m_taskThread;
    std::mutex m_taskMutex;
    std::condition_variable m_taskWake;
    std::vector<std::function<void()>> m_tasks;
};

} // namespace qimo::coms
