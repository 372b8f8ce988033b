// Socket layer of the network-audio backend.
#include "baselib/communicator.h"

#include <chrono>
#include <cstdio>

#include "baselib/ThreadText.h"
#include "baselib/_Com_block.h"
#include "baselib/_Icom_helper.h"
#include "baselib/_Tcp_c_helper.h"
#include "baselib/_Udp_helper.h"
#include "baselib/_Write_pack.h"

namespace qimo::coms {

// The mutex member is taken from the stored endpoint, because ep is already moved from at that
// point. For that, endpoint has to be declared ahead of mutex in the struct, since members are
// initialised in declaration order. The block shares the endpoint's own lock instead of having a
// second one.
communicator::_Com_block::_Com_block(std::shared_ptr<_Icom_helper> ep)
    : wait_timer(interval_timer::started(1.0)), block_timer(interval_timer::started(5.0)),
      pacing(interval_timer::started(0.01)), endpoint(std::move(ep)), mutex(endpoint->io_mutex())
{
}

// ---------------------------------------------------------------- life

communicator::communicator(std::shared_ptr<thread_pool> pool) : m_pool(std::move(pool))
{
    // The default callbacks go in before the thread starts, so the first tick already finds them.
    // The thread is started in the body, when every member has been constructed, including those
    // declared after m_loop.
    install_defaults();
    m_running.store(true);
    m_loop = std::thread([this] { loop(); });
}

communicator::communicator() : m_ownThread(true)
{
    m_running.store(true);
    // Two threads serve this variant: one runs posted tasks, the other polls the connections. A
    // slow task therefore does not hold up reading.
    m_taskThread = std::thread([this] { task_loop(); });
    m_loop = std::thread([this] { loop2(); });
}

communicator::communicator(manual_t)
{
    install_defaults();
}

communicator::~communicator()
{
    // The threads have to be joined or detached before the members go, as destroying a joinable
    // std::thread ends the program.
    if (!m_stopped.load())
        stop();
    std::fprintf(stderr, "qimo / Excutor [:%s]...\n", thread_text().c_str());
    std::lock_guard<std::mutex> lock(m_cbMutex);
    m_reader.reset();
    m_sender.reset();
    m_blockTimeout.reset();
    m_waitTimeout.reset();
}

void communicator::stop()
{
    // Cleared before the joins below, since the loops end only when they see this flag false. The
    // caller must not hold a block's lock here: the thread being joined may be waiting for it to
    // finish its tick.
    m_running.store(false);
    m_stopped.store(true);
    // Stopping from a callback must not join the loop thread from itself: it ends after this tick.
    for (std::thread* t : {&m_loop, &m_taskThread}) {
        // Skips threads that this variant never started, and those an earlier stop() already
        // joined or detached.
        if (!t->joinable())
            continue;
        if (t->get_id() == std::this_thread::get_id())
            t->detach();
        else
            t->join();
    }
    if (m_pool)
        m_pool->stop();
    table gone;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
        gone.swap(m_table);
    }
    gone.clear(); // sockets close here, outside the table lock
}

void communicator::install_defaults()
{
    // Until the owner installs its own: print what comes, and send it back.
    set_reader([this](const cerr& r, const std::string& key, const std::string& peer) {
        // This runs inside poll_read with the block's lock held; take, consume and send lock it
        // again on the same thread, which works because the mutex is recursive. With a negative
        // code there is no new data, so the buffer is left alone and nothing is echoed.
        std::string data;
        if (r.code >= 0) {
            data = take(key, peer);
            consume(key, peer, data.size());
        }
        std::fprintf(stderr, "[Excutor: %s, %s] <- [how send: %s], [Read size:%d, MSG:%s], Data:%s\n",
                     thread_text().c_str(), key.c_str(), peer.c_str(), r.code, r.msg.c_str(), data.c_str());
        if (r.code >= 0)
            send(key, peer, data, interval_timer::started(0.005));
    });
    set_sender([](const cerr& r, const std::string& key, const std::string& destination) {
        std::fprintf(stderr, "[Excutor: %s, %s] -> [how recv: %s], [Write size:%d, MSG:%s]\n", thread_text().c_str(),
                     key.c_str(), destination.c_str(), r.code, r.msg.c_str());
    });
}

void communicator::set_reader(callback reader)
{
    std::lock_guard<std::mutex> lock(m_cbMutex);
    // A tick copies the shared pointer once at its start. A callback replaced in mid-tick thus
    // stays alive and may still be called until that tick ends.
    m_reader = std::make_shared<const callback>(std::move(reader));
}

void communicator::set_sender(callback sender)
{
    std::lock_guard<std::mutex> lock(m_cbMutex);
    m_sender = std::make_shared<const callback>(std::move(sender));
}

void communicator::set_timeouts(timeout_callback block, timeout_callback wait)
{
    std::lock_guard<std::mutex> lock(m_cbMutex);
    m_blockTimeout = std::make_shared<const timeout_callback>(std::move(block));
    m_waitTimeout = std::make_shared<const timeout_callback>(std::move(wait));
}

// Tasks run in posting order on the task thread. The other variants start no such thread, so there
// a task just stays in the list.
void communicator::post_task(std::function<void()> task)
{
    std::lock_guard<std::mutex> lock(m_taskMutex);
    m_tasks.push_back(std::move(task));
}

// ---------------------------------------------------------------- table

std::string communicator::make_key(int kind, const std::string& text)
{
    return std::to_string(kind) + text;
}

// Undoes make_key: "1a:80" becomes "a:80", while "a:80" is returned unchanged. Destinations handed
// to send() need the kind digit in front, as poll_read puts it on peer names; a bare text that
// itself starts with 0 to 3 would lose its first character.
std::string communicator::strip_key(const std::string& text)
{
    if (!text.empty() && text[0] >= '0' && text[0] <= '3')
        return text.substr(1);
    return text;
}

// Code 0 means the endpoint was opened and registered, not that the link is up: connect_task makes
// the connection on later passes. On success the message carries the key that the other methods
// expect; on failure nothing enters the table.
cerr communicator::open_tcp(const std::string& host, const std::string& bind, uint16_t port)
{
    auto ep = std::make_shared<_Tcp_c_helper>(port, host, bind);
    cerr r;
    ep->open(r);
    if (r.code < 0)
        return r;
    add(ep);
    return cerr{0, ep->key()};
}

cerr communicator::open_udp(const std::string& ip, uint16_t port, const std::string& group)
{
    auto ep = std::make_shared<_Udp_helper>(port, ip, group);
    cerr r;
    ep->open(r);
    if (r.code < 0)
        return r;
    add(ep);
    return cerr{0, ep->key()};
}

cerr communicator::join(const std::string& key, const std::string& group)
{
    const auto block = find(key); // the table lock is released before the block lock is taken
    if (!block)
        return cerr{-1, "no such connection"};
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    // The cast gives null for another kind of endpoint and also for a block without one, so both
    // get the same error.
    auto* udp = dynamic_cast<_Udp_helper*>(block->endpoint.get());
    if (udp == nullptr)
        return cerr{-1, "not a udp endpoint"};
    cerr r;
    udp->join(group, r);
    return r;
}

void communicator::add(const std::shared_ptr<_Icom_helper>& endpoint)
{
    if (!endpoint)
        return;
    auto block = std::make_shared<_Com_block>(endpoint);
    std::shared_ptr<_Com_block> old;
    {
        std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
        // For a new key this creates an empty slot, so old stays null after the swap; for a known
        // key old receives the replaced block.
        auto& slot = m_table[endpoint->key()];
        old.swap(slot);
        slot = std::move(block);
    }
    // old dies here, outside the table lock (unless a tick still holds it)
}

// Returns shared ownership, so the block stays valid for the caller even if a tick removes it from
// the table at once. Null means the key is unknown.
std::shared_ptr<communicator::_Com_block> communicator::find(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    const auto it = m_table.find(key);
    return it == m_table.end() ? nullptr : it->second;
}

std::size_t communicator::size() const
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    return m_table.size();
}

void communicator::send(const std::string& key, const std::string& destination, const std::string& text,
                        const interval_timer& timer)
{
    if (text.empty())
        return;
    const auto block = find(key);
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    if (!block->endpoint)
        return;
    // A full queue is reported once per spell: the flag silences further drops until a push
    // succeeds again.
    if (!block->endpoint->push(1, timer, destination, text)) {
        if (!block->full_reported)
            std::fprintf(stderr, "[%s] write queue full (%zu packs): dropping new packs\n", key.c_str(),
                         kMaxQueuedPacks);
        block->full_reported = true;
    } else {
        block->full_reported = false;
    }
}

// Returns a copy and removes nothing, so the same bytes come back until consume() is called.
// Outside a callback more data may arrive between the two calls, so consume the size of the text
// actually taken.
std::string communicator::take(const std::string& key, const std::string& peer) const
{
    const auto block = find(key);
    if (!block)
        return {};
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    if (!block->endpoint)
        return {};
    const std::string* buf = block->endpoint->find_buffer(peer);
    return buf ? *buf : std::string();
}

void communicator::consume(const std::string& key, const std::string& peer, std::size_t count)
{
    const auto block = find(key);
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    if (block->endpoint)
        block->endpoint->consume(peer, count);
}

// Only marks the blocks. The loop removes each one on its next pass, so size() does not fall at
// once, and in the manual variant not before the next tick().
void communicator::close_all()
{
    for (auto& entry : snapshot())
        entry.second->close.store(1);
}

void communicator::set_pacing(const std::string& key, double seconds)
{
    const auto block = find(key);
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    block->pacing.period = seconds;
}

// Copies the pointers so that the table lock is released before a block is locked. Callbacks run
// under a block's lock and take the table lock through find(); locking a block while holding the
// table lock would reverse that order and could deadlock.
communicator::table communicator::snapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    return m_table;
}

// The caller's pointer still owns the block, so erasing the entry does not destroy it, or close
// its socket, under the table lock.
void communicator::remove_if_same(const std::string& key, const std::shared_ptr<_Com_block>& block)
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    const auto it = m_table.find(key);
    // A newer block stored under the same key meanwhile stays.
    if (it != m_table.end() && it->second == block)
        m_table.erase(it);
}

// ---------------------------------------------------------------- loop

void communicator::loop()
{
    // The flag is set before this thread starts: setting it here would undo a stop() that came
    // before the thread first ran, and the loop would never end (nor stop()'s join).
    while (m_running.load()) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(1));
        tick();
    }
}

void communicator::tick()
{
    std::shared_ptr<const callback> reader;
    std::shared_ptr<const callback> sender;
    {
        std::lock_guard<std::mutex> lock(m_cbMutex);
        reader = m_reader;
        sender = m_sender;
    }
    // Stands in for a callback that is not set: an empty std::function tests false in the steps
    // below, so they skip the call.
    static const callback none;
    const table copy = snapshot(); // blocks stay alive for the whole tick
    for (const auto& [key, block] : copy) {
        if (block->close.load()) {
            remove_if_same(key, block);
            continue;
        }
        // Connecting comes first so that a link which comes up here can be read and written in the
        // same tick.
        connect_task(key, *block);
        poll_read(key, *block, reader ? *reader : none);
        if (write_mode.load() == 1)
            batch_write(key, *block, sender ? *sender : none);
        else
            single_write(key, *block, sender ? *sender : none);
    }
}

void communicator::connect_task(const std::string& key, _Com_block& block)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_open() || block.endpoint->is_connected())
        return;
    cerr r;
    block.endpoint->connect(r);
    // The attempt is still in progress; a later pass asks again, and nothing is printed or
    // remembered.
    if (r.code == cerr::kWouldBlock)
        return;
    // A refused link is retried every tick: print a failure once, until it changes.
    if (r.code == block.last_connect_code && r.msg == block.last_connect_msg)
        return;
    block.last_connect_code = r.code;
    block.last_connect_msg = r.msg;
    std::fprintf(stderr, "connect task(%s): %d-%s\n", key.c_str(), r.code, r.msg.c_str());
}

void communicator::poll_read(const std::string& key, _Com_block& block, const callback& reader)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_connected())
        return;
    cerr r;
    std::string peerText;
    std::string data;
    block.endpoint->read(r, peerText, data);
    const std::string peer = make_key(static_cast<int>(block.endpoint->kind()), peerText);
    if (r.code >= 0) {
        // The data is stored before the reader is called, under the same prefixed peer name the
        // reader receives, so that take(key, peer) finds it.
        const auto dropped = block.endpoint->append(peer, data);
        if (dropped.dropped_bytes > 0)
            std::fprintf(stderr, "[%s] %s left %zu bytes unconsumed (over %zu): dropped them\n", key.c_str(),
                         peer.c_str(), dropped.dropped_bytes, _Icom_helper::kPeerBufferCap);
        if (!dropped.dropped_peer.empty())
            std::fprintf(stderr, "[%s] more than %zu senders: dropped the buffer of %s\n", key.c_str(),
                         _Icom_helper::kMaxPeers, dropped.dropped_peer.c_str());
        // The reader is called with the block's lock held. It may use this connection again from
        // the same thread, but other threads wait for the block until it returns.
        if (reader)
            reader(r, key, peer);
    } else if (r.code != cerr::kWouldBlock && reader) {
        reader(r, key, peer);
    }
}

void communicator::batch_write(const std::string& key, _Com_block& block, const callback& sender)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_connected() || !block.pacing.ran())
        return;
    // Restarted before the write, so an attempt that would block or fails also uses up its round.
    // At the initial 0.01 s period this allows about 100 rounds a second.
    block.pacing.reset();
    auto& queue = block.endpoint->queue();
    // The limit keeps one long queue from holding up the other connections. Empty packs that are
    // thrown away count towards it too.
    for (int served = 0; served < kBatchPacks && !queue.empty(); ++served) {
        const auto pack = queue.front();
        if (!pack || pack->data.empty()) {
            queue.pop_front();
            continue;
        }
        cerr r;
        block.endpoint->write(r, strip_key(pack->destination), pack->data);
        if (r.code == cerr::kWouldBlock)
            return;
        // The failed pack stays at the front and is tried again in a later round, whereas
        // single_write drops it.
        if (r.code < 0) {
            if (sender)
                sender(r, key, pack->destination);
            return;
        }
        // The code is the number of bytes written. If 600 of 1000 went out, 400 stay at the front
        // for the next round, and no later pack can overtake them.
        pack->data.erase(0, static_cast<std::size_t>(r.code));
        if (!pack->data.empty())
            return;
        queue.pop_front();
    }
}

void communicator::single_write(const std::string& key, _Com_block& block, const callback& sender)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_connected() || !block.pacing.ran())
        return;
    block.pacing.reset();
    // While wait is set nothing is sent from this queue. The sender is told so each time
    // block_timer runs out, initially every 5 seconds, rather than on every round.
    if (block.wait != 0) {
        if (block.block_timer.ran()) {
            char text[64];
            std::snprintf(text, sizeof text, "Queblock is timeout:%fs", block.block_timer.elapsed());
            if (sender)
                sender(cerr{cerr::kQueueTimeout, text}, key, "");
            block.block_timer.reset();
        }
        return;
    }
    auto& queue = block.endpoint->queue();
    if (queue.empty())
        return;
    // Must be a copy of the pointer, not a reference to the front slot, because the pack's kind
    // and destination are still read after pop_front().
    const auto pack = queue.front();
    if (!pack || pack->data.empty()) {
        queue.pop_front();
        return;
    }
    cerr r;
    block.endpoint->write(r, strip_key(pack->destination), pack->data);
    if (r.code == cerr::kWouldBlock)
        return;
    // An error discards the pack, so one bad destination cannot block those behind it. After a
    // partial write the unsent rest stays at the front instead.
    if (r.code < 0) {
        queue.pop_front();
    } else {
        pack->data.erase(0, static_cast<std::size_t>(r.code));
        if (pack->data.empty())
            queue.pop_front();
    }
    // A pack of kind 0 holds the queue after its write, even a failed one. The sender then gets
    // two calls: first the blocked notice, then the result of the write.
    if (pack->kind != 0) {
        block.wait = 0;
    } else {
        if (sender)
            sender(cerr{cerr::kQueueBlocked, "block Que"}, key, pack->destination);
        block.wait = 1;
    }
    // Restarted here so that the queue timeout counts from this write.
    block.block_timer.reset();
    if (sender)
        sender(r, key, pack->destination);
}

void communicator::loop2()
{
    while (m_running.load()) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::microseconds(100));
        std::shared_ptr<const callback> reader;
        std::shared_ptr<const timeout_callback> onBlock;
        std::shared_ptr<const timeout_callback> onWait;
        {
            std::lock_guard<std::mutex> lock(m_cbMutex);
            reader = m_reader;
            onBlock = m_blockTimeout;
            onWait = m_waitTimeout;
        }
        static const callback none;
        for (const auto& [key, block] : snapshot()) {
            if (block->close.load()) {
                remove_if_same(key, block);
                continue;
            }
            {
                std::lock_guard<std::recursive_mutex> lock(block->mutex);
                if (block->endpoint && block->endpoint->is_open() && block->endpoint->is_connected()) {
                    if (block->block_timer.period > 0 && block->state == 1 && block->block_timer.ran()) {
                        // Leaving state 1 makes the timeout fire once, not again on every pass
                        // while the timer stays expired.
                        block->state = 3;
                        if (onBlock && *onBlock)
                            (*onBlock)(key, block->block_timer.period);
                    }
                    if (block->wait_timer.period > 0 && block->wait != 0 && block->wait_timer.ran() && onWait &&
                        *onWait)
                        (*onWait)(key, block->wait_timer.period);
                }
            }
            connect_task(key, *block);
            poll_read(key, *block, reader ? *reader : none);
        }
    }
}

void communicator::task_loop()
{
    while (m_running.load()) {
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::microseconds(100));
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(m_taskMutex);
            // The list is copied and the lock released before anything runs, so a task may itself
            // call post_task without deadlocking.
            tasks = m_tasks;
        }
        if (tasks.empty())
            continue;
        for (auto& t : tasks)
            t();
        std::fprintf(stderr, "tmpQ:%zu\n", tasks.size());
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Removes only the tasks that were run. New ones are appended behind them: if 3 were
        // copied and 1 was posted meanwhile, the first 3 of 4 go and the new one runs on the next
        // pass.
        m_tasks.erase(m_tasks.begin(), m_tasks.begin() + static_cast<std::ptrdiff_t>(tasks.size()));
    }
}

} // namespace qimo::coms
