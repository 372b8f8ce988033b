// The communicator's table, batch writes and callbacks, on fake endpoints driven tick by tick.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "backends/baselib/_Com_block.h"
#include "backends/baselib/_Icom_helper.h"
#include "backends/baselib/_Write_pack.h"
#include "backends/baselib/communicator.h"
#include "tests/support/PollUntil.h"

using qimo::cerr;
using qimo::interval_timer;
using qimo::coms::communicator;

namespace {

// Endpoint that writes at most maxWrite bytes a call and yields one datagram per read when fed.
class FakeEndpoint : public communicator::_Icom_helper
{
public:
    // The default limit of 1048576 bytes is far above any text sent here, so writes are partial
    // only where a test passes a smaller one.
    explicit FakeEndpoint(std::string name, std::size_t maxWrite = 1 << 20)
        : _Icom_helper(qimo::coms::com_index::udp), m_name(std::move(name)), m_maxWrite(maxWrite)
    {
    }

    void connect(cerr&) override {}
    void read(cerr& r, std::string& peer, std::string& data) override
    {
        peer = "198.51.100.7:5000";
        // The test and the decrement below are two steps, so reads must come from one thread at a
        // time. feed() may run on another thread, since it only adds.
        if (m_feed.load() == 0) {
            r = {cerr::kWouldBlock, ""};
            return;
        }
        --m_feed;
        data = "abc";
        r = {3, ""};
    }
    void write(cerr& r, const std::string& destination, const std::string& data) override
    {
        // A limit below the text's length makes a partial write: with maxWrite 3, "abcdef" is
        // recorded as "abc" and reported as 3.
        const std::size_t n = std::min(data.size(), m_maxWrite);
        writes.push_back(data.substr(0, n));
        destinations.push_back(destination);
        r = {static_cast<int>(n), ""};
    }
    std::string name() const override { return m_name; }
    bool is_open() const override { return true; }
    bool is_connected() const override { return true; }
    void feed(int n) { m_feed += n; }

    // Plain vectors without a lock: the tests look at them where ticks run on their own thread,
    // not while a loop thread is live.
    std::vector<std::string> writes;
    std::vector<std::string> destinations;

private:
    std::string m_name;
    std::size_t m_maxWrite;
    std::atomic<int> m_feed{0};
};

// Common setup for the tests that tick by hand. Nothing is read or written until a test calls
// tick(), so queue sizes and writes can be checked exactly between steps.
struct Rig {
    Rig()
    {
        // The step sizes checked below, such as ten packs a tick, are those seen with this mode
        // set.
        com.write_mode.store(1);
        com.set_reader([](const cerr&, const std::string&, const std::string&) {});
        com.set_sender([](const cerr&, const std::string&, const std::string&) {});
    }
    std::shared_ptr<FakeEndpoint> add(const std::string& name, std::size_t maxWrite = 1 << 20)
    {
        auto ep = std::make_shared<FakeEndpoint>(name, maxWrite);
        com.add(ep);
        com.set_pacing(ep->key(), 0.0); // serve on every tick
        return ep;
    }
    // The key must be registered, as the block found is used unchecked. The block's own mutex is
    // held while the queue is counted.
    std::size_t queued(const std::string& key)
    {
        auto b = com.find(key);
        std::lock_guard<std::recursive_mutex> lock(b->mutex);
        return b->endpoint->queue_size();
    }
    communicator com{communicator::manual_t{}};
};

const interval_timer kTimer = interval_timer::started(0.002);

} // namespace

TEST(CommunicatorTest, KeyRegisteredTwiceKeepsTheNewerEndpoint)
{
    Rig rig;
    auto first = std::make_shared<FakeEndpoint>("127.0.0.1:9875");
    std::weak_ptr<FakeEndpoint> firstGone = first;
    rig.com.add(first);
    // Leaves the communicator as the owner of the first endpoint, so the weak pointer can expire
    // only when the replaced entry really lets go of it.
    first.reset();
    auto second = rig.add("127.0.0.1:9875");
    EXPECT_EQ(rig.com.size(), 1u);
    EXPECT_EQ(rig.com.find("0127.0.0.1:9875")->endpoint, second);
    EXPECT_TRUE(firstGone.expired()); // released, so its socket would be closed
}

// The two sends that must be dropped come first, so a count of 0 covers both; the last send shows
// that the same key does accept text.
TEST(CommunicatorTest, SendQueuesOnlyNonEmptyTextForKnownKeys)
{
    Rig rig;
    auto ep = rig.add("127.0.0.1:1");
    rig.com.send(ep->key(), "0127.0.0.1:2", "", kTimer);
    rig.com.send("0127.0.0.9:1", "0127.0.0.1:2", "x", kTimer); // unknown key: dropped, nothing reported
    EXPECT_EQ(rig.queued(ep->key()), 0u);
    rig.com.send(ep->key(), "0127.0.0.1:2", "x", kTimer);
    EXPECT_EQ(rig.queued(ep->key()), 1u);
}

TEST(CommunicatorTest, PartialWriteContinuesWithTheTailFirst)
{
    Rig rig;
    auto ep = rig.add("127.0.0.1:1", 3);
    rig.com.send(ep->key(), "0127.0.0.1:2", "abcdef", kTimer);
    rig.com.send(ep->key(), "0127.0.0.1:2", "gh", kTimer);
    rig.com.tick();
    EXPECT_EQ(ep->writes, (std::vector<std::string>{"abc"})); // a partial write ends the step
    // The tail "def" is exactly the 3-byte limit but complete, so this step goes on to "gh". Had
    // the tail been put at the back of the queue, "gh" would come first.
    rig.com.tick();
    EXPECT_EQ(ep->writes, (std::vector<std::string>{"abc", "def", "gh"}));
    EXPECT_EQ(ep->destinations[0], "127.0.0.1:2"); // written to the stripped destination
}

// The first tick takes p0 to p9 and leaves five; the second takes p10 to p14, which shows that
// order is kept across steps.
TEST(CommunicatorTest, BatchStepWritesTenPacksThenTheRest)
{
    Rig rig;
    auto ep = rig.add("127.0.0.1:1");
    for (int i = 0; i < 15; ++i)
        rig.com.send(ep->key(), "0127.0.0.1:2", "p" + std::to_string(i), kTimer);
    rig.com.tick();
    EXPECT_EQ(ep->writes.size(), 10u);
    EXPECT_EQ(rig.queued(ep->key()), 5u);
    rig.com.tick();
    EXPECT_EQ(ep->writes.size(), 15u);
    EXPECT_EQ(ep->writes.back(), "p14");
}

TEST(CommunicatorTest, WriteQueueIsCapped)
{
    Rig rig;
    auto ep = rig.add("127.0.0.1:1");
    testing::internal::CaptureStderr();
    // No tick runs meanwhile, so nothing leaves the queue and exactly the last five sends are over
    // the cap.
    for (std::size_t i = 0; i < communicator::kMaxQueuedPacks + 5; ++i)
        rig.com.send(ep->key(), "0127.0.0.1:2", "p", kTimer);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.queued(ep->key()), communicator::kMaxQueuedPacks);
    EXPECT_NE(err.find("write queue full"), std::string::npos);
    // First and last match at the same place means the text occurs once.
    EXPECT_EQ(err.find("write queue full"), err.rfind("write queue full")); // one line, not one per pack
}

TEST(CommunicatorTest, ClosedKeyIsGoneAfterOneTick)
{
    Rig rig;
    auto ep = rig.add("127.0.0.1:1");
    ep->feed(1);
    rig.com.tick();
    // Received text is filed under the sender's address with the same leading 0 as the endpoint's
    // key, not under the bare address that read() gives.
    const std::string peer = "0198.51.100.7:5000";
    EXPECT_EQ(rig.com.take(ep->key(), peer), "abc");
    rig.com.close_all();
    // The test asks for the entry to be gone after this tick, not straight after close_all().
    rig.com.tick();
    EXPECT_EQ(rig.com.size(), 0u);
    EXPECT_EQ(rig.com.take(ep->key(), peer), "");
}

TEST(CommunicatorTest, SenderBuffersAreCappedInBytesAndCount)
{
    FakeEndpoint ep("127.0.0.1:1");
    const std::string chunk(4000, 'x');
    std::size_t dropped = 0;
    for (int i = 0; i < 20; ++i)
        dropped += ep.append("0a:1", chunk).dropped_bytes;
    EXPECT_LE(ep.find_buffer("0a:1")->size(), communicator::_Icom_helper::kPeerBufferCap);
    // 20 chunks of 4000 bytes are 80000 in all; kept plus dropped must come to that, so an
    // unreported loss fails the test even when the cap holds.
    EXPECT_EQ(dropped + ep.find_buffer("0a:1")->size(), 20 * chunk.size()); // what is gone was counted

    FakeEndpoint many("127.0.0.1:2");
    // Runs one sender past the limit: up to the limit no sender may be dropped, and the extra one
    // must push out "0s:0".
    for (std::size_t i = 0; i <= communicator::_Icom_helper::kMaxPeers; ++i) {
        const auto r = many.append("0s:" + std::to_string(i), "d");
        EXPECT_EQ(r.dropped_peer, i == communicator::_Icom_helper::kMaxPeers ? "0s:0" : "");
    }
    EXPECT_EQ(many.peer_count(), communicator::_Icom_helper::kMaxPeers);
    EXPECT_EQ(many.find_buffer("0s:0"), nullptr); // the oldest sender went
}

// Callbacks run on the loop thread under a block lock and call back into the communicator, while
// another thread joins, finds, adds and closes: nothing may deadlock (and TSan sees no race).
TEST(CommunicatorTest, CallbacksAndTableCallsFromOtherThreadsDoNotDeadlock)
{
    communicator com(std::make_shared<qimo::thread_pool>(1));
    com.write_mode.store(1);
    std::atomic<int> reads{0};
    com.set_reader([&](const cerr& r, const std::string& key, const std::string& peer) {
        // Results without bytes are passed over, so reads counts real data only.
        if (r.code <= 0)
            return;
        // Taking, consuming, sending and finding from inside the callback are the calls under
        // test, as each needs the communicator while it is still busy with this read.
        const std::string data = com.take(key, peer);
        com.consume(key, peer, data.size());
        com.send(key, "0127.0.0.1:2", data, kTimer);
        com.find("0127.0.0.1:2");
        ++reads;
    });
    com.set_sender([](const cerr&, const std::string&, const std::string&) {});
    std::vector<std::shared_ptr<FakeEndpoint>> eps;
    for (int i = 0; i < 4; ++i) {
        eps.push_back(std::make_shared<FakeEndpoint>("127.0.0.1:" + std::to_string(i)));
        com.add(eps.back());
    }
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (int round = 0; !done.load() && round < 100000; ++round) {
            for (auto& ep : eps) {
                ep->feed(1);
                com.join(ep->key(), "239.255.255.255");
                com.find(ep->key());
                com.send(ep->key(), "0127.0.0.1:2", "z", kTimer);
            }
            // Every 50th round, the first included, closes all keys and adds the same endpoints
            // again, so lookups and callbacks also meet keys that are just going away.
            if (round % 50 == 0) {
                com.close_all();
                for (auto& ep : eps)
                    com.add(ep);
            }
            std::this_thread::yield();
        }
    });
    // EXPECT, not ASSERT: a return from here would destroy a thread that has not been joined,
    // which ends the whole program.
    EXPECT_TRUE(fakes::pollUntil([&] { return reads.load() >= 200; }, std::chrono::seconds(30)));
    done = true;
    other.join();
    // Stopped before the locals go: the reader uses reads by reference, and reads is destroyed
    // before com.
    com.stop();
    EXPECT_FALSE(com.running());
}

TEST(CommunicatorTest, OwnThreadVariantRunsPostedTasksAndServesReads)
{
    communicator com; // task thread and a fast loop without write step
    std::atomic<int> ran{0};
    std::atomic<int> reads{0};
    com.set_reader([&](const cerr& r, const std::string&, const std::string&) {
        if (r.code > 0)
            ++reads;
    });
    auto ep = std::make_shared<FakeEndpoint>("127.0.0.1:1");
    com.add(ep);
    // Capture starts before the task is posted, so the queue line looked for below cannot slip
    // past it.
    testing::internal::CaptureStderr();
    com.post_task([&] { ++ran; });
    ep->feed(2);
    EXPECT_TRUE(fakes::pollUntil([&] { return ran.load() == 1 && reads.load() == 2; }));
    // Stopped before the captured text is checked, so that no task or read is still running when
    // the counters are looked at for the last time.
    com.stop();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("tmpQ:1"), std::string::npos);
    EXPECT_EQ(ran.load(), 1); // each task runs once
}

// A stop that comes before the loop threads first run must still end them: each round stops at
// once, which on a busy machine often beats the threads' start. A lost stop would hang the join.
TEST(CommunicatorTest, StopRightAfterConstructionEndsTheLoop)
{
    // The factories return raw pointers because a communicator whose stop hangs has to be left
    // alive; an owner in this scope would destroy it on return.
    const std::vector<std::pair<const char*, std::function<communicator*()>>> variants = {
        {"pooled", [] { return new communicator(std::make_shared<qimo::thread_pool>(1)); }},
        {"own thread", [] { return new communicator(); }},
    };
    testing::internal::CaptureStderr(); // the pools and destructors print a line each
    for (const auto& [name, make] : variants) {
        for (int round = 0; round < 200; ++round) {
            communicator* com = make();
            // Shared and captured by value, so a detached stopper can still set it after the test
            // has returned.
            auto stopped = std::make_shared<std::atomic<bool>>(false);
            std::thread stopper([com, stopped] {
                com->stop();
                stopped->store(true);
            });
            if (!fakes::pollUntil([&] { return stopped->load(); }, std::chrono::seconds(10))) {
                stopper.detach(); // still blocked in the join: leave it and the communicator
                // FAIL returns from the test, so the capture is ended first; gtest allows only one
                // at a time and a later test could not start its own.
                testing::internal::GetCapturedStderr();
                FAIL() << name << ": stop never returned in round " << round;
            }
            stopper.join();
            EXPECT_FALSE(com->running()) << name;
            delete com;
        }
    }
    testing::internal::GetCapturedStderr();
}
