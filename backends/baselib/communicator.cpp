// Socket layer of the network-audio backend.
#include "backends/baselib/communicator.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>

#include "backends/baselib/ThreadText.h"
#include "backends/baselib/_Com_block.h"
#include "backends/baselib/console_block.h"
#include "backends/baselib/_Icom_helper.h"
#include "backends/baselib/_Tcp_c_helper.h"
#include "backends/baselib/_Udp_helper.h"
#include "backends/baselib/_Write_pack.h"

namespace qimo::coms {

namespace {

using clock = std::chrono::steady_clock;

} // namespace

// The block shares its endpoint's mutex instead of having one of its own, so holding block->mutex
// also holds io_mutex(). The mutex is taken through the endpoint member because ep has already
// been moved from. The endpoint must not be null, which add() checks before it builds a block.
communicator::_Com_block::_Com_block(std::shared_ptr<_Icom_helper> ep)
    : wait_timer(interval_timer::started(1.0)), block_timer(interval_timer::started(5.0)),
      pacing(interval_timer::started(0.01)), endpoint(std::move(ep)), mutex(endpoint->io_mutex())
{
}

// ---------------------------------------------------------------- life

communicator::communicator(std::shared_ptr<thread_pool> pool) : m_pool(std::move(pool))
{
    // The default callbacks go in before the loop thread exists, so even its first pass finds a
    // reader and a sender.
    install_defaults();
    m_running.store(true);
    m_loop = std::thread([this] { loop(); });
}

communicator::communicator() : m_ownThread(true)
{
    // Both threads test m_running as their loop condition, so it has to be true before either
    // starts; otherwise a thread that ran early would end at once.
    m_running.store(true);
    m_taskThread = std::thread([this] { task_loop(); });
    m_loop = std::thread([this] { loop2(); });
}

communicator::communicator(manual_t)
{
    // m_running stays false here, so running() reports false although tick() works: pass() does
    // not look at that flag.
    install_defaults();
}

communicator::~communicator()
{
    // An explicit stop() beforehand has already ended the threads and emptied the table, so it is
    // not repeated.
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
    {
        // Under the task lock, so the task thread cannot miss it between its test and its wait.
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // The task thread tests this flag under the same mutex. Set without the lock, it could
        // change after the test and before the wait, and the notify below would wake nobody.
        m_running.store(false);
    }
    // poll_read() looks at this flag before each read, so a long drain ends early and does not
    // delay the join below.
    m_stopped.store(true);
    m_taskWake.notify_all();
    // Ends a ppoll that may have no deadline at all; without it the join could wait until some
    // socket moved.
    m_wake.signal();
    // Stopping from a callback must not join the loop thread from itself: it ends after this tick.
    for (std::thread* t : {&m_loop, &m_taskThread}) {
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
        // The swap happens after the threads are dealt with and empties the table in one step.
        // Concurrent find() calls then see no connection, while the blocks themselves live on in
        // the local table.
        gone.swap(m_table);
    }
    gone.clear(); // sockets close here, outside the table lock
}

void communicator::install_defaults()
{
    // Until the owner installs its own: print what comes, and send it back.
    set_reader([this](const cerr& r, const std::string& key, const std::string& peer) {
        std::string data;
        if (r.code >= 0) {
            data = take(key, peer);
            consume(key, peer, data.size());
        }
        std::fprintf(stderr, "[Excutor: %s, %s] <- [how send: %s], [Read size:%d, MSG:%s], Data:%s\n",
                     thread_text().c_str(), key.c_str(), peer.c_str(), r.code, r.msg.c_str(), data.c_str());
        // An error is not echoed, as there is no data to return; send() would drop the empty text
        // anyway.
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
    // The callback is published as a new shared object. A pass that already copied the previous
    // pointer finishes with the old function, which stays alive until then, so a callback may
    // replace itself.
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

void communicator::post_task(std::function<void()> task)
{
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        // Tasks may call this themselves: task_loop() releases m_taskMutex while it runs them. The
        // new task then waits for the next batch.
        m_tasks.push_back(std::move(task));
    }
    m_taskWake.notify_one();
}

void communicator::wake()
{
    m_wake.signal();
}

// ---------------------------------------------------------------- table

std::string communicator::make_key(int kind, const std::string& text)
{
    // The kind becomes the first character without a separator: kind 1 and text "abc" give "1abc".
    // The write steps undo this with strip_key(), which removes one character, so a kind has to
    // stay a single digit.
    return std::to_string(kind) + text;
}

std::string communicator::strip_key(const std::string& text)
{
    // Removes at most one leading digit from 0 to 3: "1abc" becomes "abc", while "7abc" stays as
    // it is. Applying it twice is not harmless when the bare text itself begins with such a digit,
    // so pass it the prefixed form once.
    if (!text.empty() && text[0] >= '0' && text[0] <= '3')
        return text.substr(1);
    return text;
}

cerr communicator::open_tcp(const std::string& host, const std::string& bind, uint16_t port)
{
    auto ep = std::make_shared<_Tcp_c_helper>(port, host, bind);
    cerr r;
    // An endpoint that fails to open is not put in the table and dies with this call. On success
    // msg carries the connection key instead of an error text. Connecting is left to
    // connect_task() on a later pass.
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
    // From here the loop serves the socket, so the opening, group included, has to be finished
    // first.
    add(ep);
    return cerr{0, ep->key()};
}

cerr communicator::join(const std::string& key, const std::string& group)
{
    const auto block = find(key); // the table lock is released before the block lock is taken
    if (!block)
        return cerr{-1, "no such connection"};
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    // The table holds endpoints of several kinds under one base type, and just the UDP one can
    // join a group. For another kind the cast gives null and the caller gets an error result.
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
        auto& slot = m_table[endpoint->key()];
        // The previous block is moved out while the lock is held but destroyed after it is
        // released, so closing its socket does not hold up other users of the table.
        old.swap(slot);
        slot = std::move(block);
    }
    wake(); // the loop waits on the sockets it knew
    // old dies here, outside the table lock (unless a tick still holds it)
}

std::shared_ptr<communicator::_Com_block> communicator::find(const std::string& key) const
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    const auto it = m_table.find(key);
    // The shared pointer keeps the block usable after the lock is gone, even if the entry is
    // replaced or removed meanwhile. The caller must lock the block's own mutex before it touches
    // the endpoint.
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
    // A full queue refuses the new pack and keeps the old ones. The message is printed at the
    // first refusal and armed again by the next accepted pack, so a long jam gives one line
    // instead of one for each pack.
    if (!block->endpoint->push(1, timer, destination, text)) {
        if (!block->full_reported)
            std::fprintf(stderr, "[%s] write queue full (%zu packs): dropping new packs\n", key.c_str(),
                         kMaxQueuedPacks);
        block->full_reported = true;
    } else {
        block->full_reported = false;
    }
    wake();
}

std::string communicator::take(const std::string& key, const std::string& peer) const
{
    const auto block = find(key);
    if (!block)
        return {};
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    if (!block->endpoint)
        return {};
    const std::string* buf = block->endpoint->find_buffer(peer);
    // Returns a copy, since the buffer may change once the lock is released. Bytes can arrive
    // before a later consume(), so pass consume() the size of this copy and not the buffer's
    // current size.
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

bool communicator::with_buffer(const std::string& key, const std::string& peer,
                               const std::function<void(std::string&, buffer_note&)>& fn)
{
    const auto block = find(key);
    if (!block)
        return false;
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    if (!block->endpoint)
        return false;
    // Both references are valid only during fn: the buffer may be released right after it, and
    // other threads may change it once the lock is gone. fn should be short, because it holds up
    // reading and writing on this connection.
    fn(block->endpoint->buffer(peer), block->endpoint->note(peer));
    block->endpoint->release_if_empty(peer);
    return true;
}

void communicator::close_all()
{
    for (auto& entry : snapshot())
        entry.second->close.store(1);
    wake();
}

void communicator::set_pacing(const std::string& key, double seconds)
{
    const auto block = find(key);
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    block->pacing.period = seconds;
}

void communicator::set_read_holdoff(const std::string& key, double seconds)
{
    const auto block = find(key);
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    block->read_holdoff = seconds;
}

communicator::table communicator::snapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(m_tableMutex);
    return m_table;
}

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
    serve(false);
}

void communicator::serve(bool own)
{
    // The flag is set before this thread starts: setting it here would undo a stop() that came
    // before the thread first ran, and the loop would never end (nor stop()'s join).
    while (m_running.load()) {
        std::vector<const _Com_block*> readable;
        // The pooled loop waits on writes too; the own-thread loop on the call-outs' deadlines.
        const table copy = wait_for_work(!own, own, readable);
        if (!m_running.load())
            break;
        pass(copy, &readable, own);
    }
}

communicator::table communicator::wait_for_work(bool writes, bool callouts, std::vector<const _Com_block*>& readable)
{
    const auto now = clock::now();
    // The wait starts from the console gate's own deadline, so that pass() comes round to
    // print_suppressed() in time even when no socket moves. Later deadlines replace it if they are
    // earlier; with none at all, due stays empty.
    std::optional<clock::time_point> due = console_gate().next_due();
    const auto soon = [&](clock::time_point t) {
        if (!due || t < *due)
            due = t;
    };
    std::vector<pollfd> fds{{m_wake.fd(), POLLIN, 0}};
    // Runs parallel to fds: polled[i] is the block behind fds[i]. Entry 0 is the wake event, which
    // has no block, hence the null.
    std::vector<const _Com_block*> polled{nullptr};
    table copy = snapshot(); // the sockets stay open while the wait and the pass after it use them
    for (const auto& [key, block] : copy) {
        if (block->close.load()) {
            soon(now); // removed on the next pass
            continue;
        }
        std::lock_guard<std::recursive_mutex> lock(block->mutex);
        const auto& ep = block->endpoint;
        if (!ep || !ep->is_open())
            continue;
        if (!ep->is_connected()) {
            // An unconnected socket is not polled; connect_task() tries again when next_connect is
            // reached.
            soon(block->next_connect);
            continue;
        }
        const int fd = ep->poll_fd();
        // A paused connection is left out of POLLIN. Its waiting data would otherwise make ppoll
        // return at once and turn the pause into a busy loop.
        short events = 0;
        if (now < block->read_resume)
            soon(block->read_resume);
        else if (fd < 0)
            soon(now + kPollPeriod);
        else
            events |= POLLIN;
        if (writes) {
            if (write_mode.load() != 1 && block->wait != 0) {
                // single_write() tests the pacing first and then the block timer, so both must
                // have run out. With pacing due in 0.01 s and the block timer in 5 s, the wake
                // comes at 5 s; the earlier time would soon lie in the past and keep the loop
                // spinning.
                soon(std::max(block->pacing.due(), block->block_timer.due()));
            } else if (!ep->queue().empty()) {
                // POLLOUT is asked for only once the pacing allows a write. A writable socket
                // would otherwise end the wait again and again before batch_write() or
                // single_write() may act.
                if (now < block->pacing.due())
                    soon(block->pacing.due());
                else if (fd < 0)
                    soon(now);
                else
                    events |= POLLOUT;
            }
        }
        if (callouts) {
            if (block->block_timer.period > 0 && block->state == 1)
                soon(block->block_timer.due());
            // Takes the later of the two times, as callouts() requires both. After a call-out
            // wait_callout lies one period ahead, which keeps an expired wait timer from waking
            // the loop continuously.
            if (block->wait_timer.period > 0 && block->wait != 0)
                soon(std::max(block->wait_timer.due(), block->wait_callout));
        }
        if (events != 0) {
            fds.push_back({fd, events, 0});
            polled.push_back(block.get());
        }
    }
    const poll_timeout timeout(due);
    const int n = ::ppoll(fds.data(), fds.size(), timeout.get(), nullptr);
    // Clearing cannot lose a request: whatever was changed before the signal is seen by the next
    // call, which takes a fresh snapshot and reads the queues again before it blocks.
    if (n > 0 && fds[0].revents != 0)
        m_wake.clear();
    // After a timeout or an interrupted wait n is not positive and no revents are read; the pass
    // still runs for the timers. Errors and hang-ups count as readable, so that the read reports
    // them to the reader.
    for (std::size_t i = 1; n > 0 && i < fds.size(); ++i)
        if ((fds[i].revents & (POLLIN | POLLERR | POLLHUP)) != 0)
            readable.push_back(polled[i]);
    return copy;
}

void communicator::tick()
{
    // A null readable makes read_due() accept each block, since no wait has told which sockets are
    // ready.
    pass(snapshot(), nullptr, m_ownThread);
}

void communicator::pass(const table& copy, const std::vector<const _Com_block*>* readable, bool own)
{
    std::shared_ptr<const callback> reader;
    std::shared_ptr<const callback> sender;
    std::shared_ptr<const timeout_callback> onBlock;
    std::shared_ptr<const timeout_callback> onWait;
    {
        // The callbacks are copied once and called without m_cbMutex, so a callback may install
        // others without a deadlock. A change takes effect on the next pass.
        std::lock_guard<std::mutex> lock(m_cbMutex);
        reader = m_reader;
        sender = m_sender;
        onBlock = m_blockTimeout;
        onWait = m_waitTimeout;
    }
    static const callback none;
    print_suppressed(clock::now());
    for (const auto& [key, block] : copy) { // the copy keeps the blocks alive for the whole pass
        if (block->close.load()) {
            remove_if_same(key, block);
            continue;
        }
        if (own)
            callouts(key, *block, onBlock.get(), onWait.get());
        // Connecting comes before reading and writing, so a link that comes up here can be used in
        // the same pass.
        connect_task(key, *block);
        if (read_due(*block, readable))
            poll_read(key, *block, reader ? *reader : none);
        if (own)
            continue;
        if (write_mode.load() == 1)
            batch_write(key, *block, sender ? *sender : none);
        else
            single_write(key, *block, sender ? *sender : none);
    }
}

bool communicator::read_due(_Com_block& block, const std::vector<const _Com_block*>* readable)
{
    if (!readable || std::find(readable->begin(), readable->end(), &block) != readable->end())
        return true;
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    // These blocks were not in the poll set and would otherwise be skipped: one without a
    // descriptor, and one that was paused when the wait began. held marks the second case, so an
    // idle socket whose old pause is long over is not read needlessly.
    return !block.endpoint || block.endpoint->poll_fd() < 0 || (block.held && clock::now() >= block.read_resume);
}

void communicator::connect_task(const std::string& key, _Com_block& block)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_open() || block.endpoint->is_connected())
        return;
    const auto now = clock::now();
    if (now < block.next_connect)
        return;
    cerr r;
    block.endpoint->connect(r);
    // An attempt still in progress is looked at again after 1 ms and is not logged. Any other
    // result that leaves the link down waits 100 ms.
    if (r.code == cerr::kWouldBlock) {
        block.next_connect = now + kPollPeriod;
        return;
    }
    if (!block.endpoint->is_connected())
        block.next_connect = now + kRetryPeriod;
    // A refused link is retried every retry period: print a failure once, until it changes.
    if (r.code == block.last_connect_code && r.msg == block.last_connect_msg)
        return;
    block.last_connect_code = r.code;
    block.last_connect_msg = r.msg;
    std::fprintf(stderr, "connect task(%s): %d-%s\n", key.c_str(), r.code, r.msg.c_str());
}

void communicator::poll_read(const std::string& key, _Com_block& block, const callback& reader)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    const auto& ep = block.endpoint;
    if (!ep || !ep->is_connected())
        return;
    const auto now = clock::now();
    if (now < block.read_resume)
        return;
    block.held = false;
    // Drain what queued since the last wake-up: a flood must not outrun one read per wake.
    for (int reads = 0; reads < kReadsPerWake && ep->is_connected(); ++reads) {
        // Tested again before each read because the reader may have closed this connection or
        // stopped the communicator.
        if (block.close.load() || m_stopped.load())
            return;
        cerr r;
        std::string peerText;
        std::string data;
        ep->read(r, peerText, data);
        const std::string peer = make_key(static_cast<int>(ep->kind()), peerText);
        // kWouldBlock is negative too, so it has to be tested before the general error branch.
        if (r.code == cerr::kWouldBlock) {
            // A pause follows only a drain that read something. It counts from the start of the
            // drain: with a holdoff of 0.005 s and a drain of 2 ms, about 3 ms remain.
            if (reads > 0 && block.read_holdoff > 0) {
                block.read_resume = now + std::chrono::duration_cast<clock::duration>(
                                              std::chrono::duration<double>(block.read_holdoff));
                block.held = true;
            }
            return;
        }
        if (r.code < 0) {
            if (reader)
                reader(r, key, peer);
            block.read_resume = now + kRetryPeriod; // a failing socket is not read in a tight loop
            block.held = true;
            return;
        }
        // The bytes are stored before the reader is called, because the reader gets no data
        // argument and fetches them with take() or with_buffer(). What it leaves stays in the
        // buffer and the next read is added behind it.
        const auto dropped = ep->append(peer, data);
        if (dropped.dropped_bytes > 0)
            print_limited(stderr, "[" + key + "] unconsumed bytes of a sender dropped",
                          "[" + key + "] " + peer + " left " + std::to_string(dropped.dropped_bytes) +
                              " bytes unconsumed (over " + std::to_string(_Icom_helper::kPeerBufferCap) +
                              "): dropped them\n");
        if (!dropped.dropped_peer.empty())
            print_limited(stderr, "[" + key + "] buffer of a sender dropped for the sender limit",
                          "[" + key + "] more than " + std::to_string(_Icom_helper::kMaxPeers) +
                              " senders: dropped the buffer of " + dropped.dropped_peer + "\n");
        if (reader)
            reader(r, key, peer);
        ep->release_if_empty(peer);
    }
}

void communicator::batch_write(const std::string& key, _Com_block& block, const callback& sender)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_connected() || !block.pacing.ran())
        return;
    block.pacing.reset();
    auto& queue = block.endpoint->queue();
    // Skipped empty packs count towards the ten as well. With the initial pacing of 0.01 s this
    // allows at most about 1000 packs a second.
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
        if (r.code < 0) {
            if (sender)
                sender(r, key, pack->destination);
            return;
        }
        // A short write keeps the rest at the head of the queue: 400 of 1000 bytes written leave
        // 600, which go out first after the next pacing period. Ending the batch here keeps the
        // byte order.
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
    // While wait is set nothing is taken from the queue. The sender instead gets kQueueTimeout
    // each time the block timer runs out, at first 5 s after the last write, and the reset starts
    // the next period.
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
    const auto pack = queue.front();
    if (!pack || pack->data.empty()) {
        queue.pop_front();
        return;
    }
    cerr r;
    block.endpoint->write(r, strip_key(pack->destination), pack->data);
    if (r.code == cerr::kWouldBlock)
        return;
    if (r.code < 0) {
        // A failed pack is dropped, so it cannot hold up those behind it; the sender still learns
        // the error code below. The pack was copied out of the queue because its kind and
        // destination are needed after this.
        queue.pop_front();
    } else {
        pack->data.erase(0, static_cast<std::size_t>(r.code));
        if (pack->data.empty())
            queue.pop_front();
    }
    if (pack->kind != 0) {
        block.wait = 0;
    } else {
        // A pack of kind 0 closes the queue until wait is cleared. The sender is called twice for
        // it: first with kQueueBlocked, then with the result of the write.
        if (sender)
            sender(cerr{cerr::kQueueBlocked, "block Que"}, key, pack->destination);
        block.wait = 1;
    }
    block.block_timer.reset();
    if (sender)
        sender(r, key, pack->destination);
}

void communicator::callouts(const std::string& key, _Com_block& block, const timeout_callback* onBlock,
                            const timeout_callback* onWait)
{
    std::lock_guard<std::recursive_mutex> lock(block.mutex);
    if (!block.endpoint || !block.endpoint->is_open() || !block.endpoint->is_connected())
        return;
    const auto now = clock::now();
    if (block.block_timer.period > 0 && block.state == 1 && block.block_timer.ran()) {
        // Leaving state 1 makes this call-out fire once, and also takes the timer out of the
        // deadlines in wait_for_work().
        block.state = 3;
        if (onBlock && *onBlock)
            (*onBlock)(key, block.block_timer.period);
    }
    // Neither timer is restarted here: while the wait call-out stays due it repeats once a period.
    if (block.wait_timer.period > 0 && block.wait != 0 && block.wait_timer.ran() && now >= block.wait_callout) {
        block.wait_callout =
            now + std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(block.wait_timer.period));
        if (onWait && *onWait)
            (*onWait)(key, block.wait_timer.period);
    }
}

void communicator::loop2()
{
    serve(true);
}

void communicator::task_loop()
{
    std::unique_lock<std::mutex> lock(m_taskMutex);
    while (m_running.load()) {
        m_taskWake.wait(lock, [this] { return !m_running.load() || !m_tasks.empty(); });
        if (!m_running.load())
            break;
        // The batch is copied and runs without the lock, so tasks can post more. The originals
        // stay queued until the batch is done.
        const std::vector<std::function<void()>> tasks = m_tasks;
        lock.unlock();
        for (const auto& t : tasks)
            t();
        std::fprintf(stderr, "tmpQ:%zu\n", tasks.size());
        lock.lock();
        // Tasks posted during the run were appended behind the batch, so erasing the first
        // tasks.size() entries removes exactly those that ran. With 3 run and 2 posted meanwhile,
        // the 2 remain and the wait returns at once.
        m_tasks.erase(m_tasks.begin(), m_tasks.begin() + static_cast<std::ptrdiff_t>(tasks.size()));
    }
}

} // namespace qimo::coms
