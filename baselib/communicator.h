// Socket layer of the network-audio backend: a table of connections under text keys, served from
// one loop thread (connect, read, write), reporting through a reader and a sender callback.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "baselib/cerr.h"
#include "baselib/interval_timer.h"
#include "baselib/nocopyable.h"
#include "baselib/thread_pool.h"

namespace qimo::coms {

struct com_index {
    enum tag : int { udp = 0, tcp_c = 1 };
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
    using timeout_callback = std::function<void(const std::string& key, const double& period)>;

    static constexpr std::size_t kMaxQueuedPacks = 4096;
    static constexpr int kBatchPacks = 10;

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
    void close_all();
    // Serving period of one connection's queue.
    void set_pacing(const std::string& key, double seconds);
    void stop();
    // True from construction (threaded variants) until stop.
    bool running() const { return m_running.load(); }
    std::size_t size() const;

    // Installed before a connection opens; read once per tick by the loop.
    void set_reader(callback reader);
    void set_sender(callback sender);
    void set_timeouts(timeout_callback block, timeout_callback wait);
    void post_task(std::function<void()> task); // own-thread variant

    // 0 single-pack mode, 1 batch mode.
    std::atomic<int> write_mode{0};

    // One loop tick without the sleep: connect, read and write every connection once.
    void tick();

    static std::string make_key(int kind, const std::string& text);
    static std::string strip_key(const std::string& text);

private:
    using table = std::map<std::string, std::shared_ptr<_Com_block>>;

    void install_defaults();
    void loop();
    void loop2();
    void task_loop();
    table snapshot() const;
    void connect_task(const std::string& key, _Com_block& block);
    void poll_read(const std::string& key, _Com_block& block, const callback& reader);
    void batch_write(const std::string& key, _Com_block& block, const callback& sender);
    void single_write(const std::string& key, _Com_block& block, const callback& sender);
    void remove_if_same(const std::string& key, const std::shared_ptr<_Com_block>& block);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopped{false};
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
    std::vector<std::function<void()>> m_tasks;
};

} // namespace qimo::coms
