// How the communicator's loops wait: on the sockets, the task queue and the next deadline. A stop
// ends every wait, a datagram, a queued write or a task wakes it, and one wake-up drains what
// queued meanwhile. No timed assertions: a wait nothing wakes shows as a limit running out.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "backends/baselib/_Com_block.h"
#include "backends/baselib/_Icom_helper.h"
#include "backends/baselib/communicator.h"
#include "backends/baselib/wake_event.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/PollUntil.h"

using namespace std::chrono_literals;
using qimo::cerr;
using qimo::interval_timer;
using qimo::coms::communicator;

namespace {

// A UDP socket sending to one loopback port.
class Sender
{
public:
    explicit Sender(uint16_t port) : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
    {
        m_to.sin_family = AF_INET;
        m_to.sin_port = htons(port);
        m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    }
    ~Sender() { ::close(m_fd); }
    bool send(const std::string& d)
    {
        return ::sendto(m_fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&m_to), sizeof m_to) ==
               static_cast<ssize_t>(d.size());
    }

private:
    int m_fd;
    sockaddr_in m_to{};
};

// Opens a UDP endpoint of com on a loopback port the system just had free; returns its key and port.
std::pair<std::string, uint16_t> openUdp(communicator& com)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    const uint16_t port = ntohs(a.sin_port);
    const cerr r = com.open_udp("127.0.0.1", port);
    return r.code == 0 ? std::make_pair(r.msg, port) : std::make_pair(std::string(), uint16_t{0});
}

// Runs stop on a thread of its own; false when it has not returned within the limit (it is then
// left behind with the communicator, so the test reports instead of hanging).
bool stopReturns(communicator* com)
{
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    std::thread stopper([com, stopped] {
        com->stop();
        stopped->store(true);
    });
    if (!fakes::pollUntil([&] { return stopped->load(); }, 10s)) {
        stopper.detach();
        return false;
    }
    stopper.join();
    return true;
}

} // namespace

TEST(WakeEventTest, SignalEndsAWaitWithoutTimeOutAndAPendingOneEndsTheNext)
{
    qimo::wake_event wake;
    wake.signal();
    EXPECT_TRUE(wake.wait_until(std::nullopt)); // pending: returns at once, and takes it
    EXPECT_FALSE(wake.wait_until(qimo::wake_event::clock::now())); // nothing pending, a past deadline

    std::atomic<bool> woke{false};
    std::thread waiter([&] { woke = wake.wait_until(std::nullopt); });
    wake.signal();
    ASSERT_TRUE(fakes::pollUntil([&] { return woke.load(); }, 10s));
    waiter.join();
    EXPECT_FALSE(wake.clear());
}

// Each variant waits with nothing due: an empty table, a socket that stays silent, a link that is
// refused (its retry is the only deadline), the own-thread loops. Half the rounds stop at once,
// before the loop may even have started; the others once it has served something and gone back
// to its wait.
TEST(CommunicatorWaitTest, StopDuringEveryWaitEndsTheLoop)
{
    fakes::FakeGuiServer refusing; // bound, never listening
    struct Variant {
        const char* name;
        std::function<communicator*()> make;
        bool udp;
        bool refusedLink;
    };
    const Variant variants[] = {
        {"pooled, empty table", [] { return new communicator(std::make_shared<qimo::thread_pool>(1)); }, false, false},
        {"pooled, silent socket", [] { return new communicator(std::make_shared<qimo::thread_pool>(1)); }, true, false},
        {"pooled, refused link", [] { return new communicator(std::make_shared<qimo::thread_pool>(1)); }, false, true},
        {"own thread, silent socket", [] { return new communicator(); }, true, false},
    };
    testing::internal::CaptureStderr(); // pools, destructors and the refusal print a line each
    for (const auto& v : variants) {
        for (int round = 0; round < 60; ++round) {
            communicator* com = v.make();
            std::atomic<int> reads{0};
            com->set_reader([&](const cerr& r, const std::string&, const std::string&) {
                if (r.code > 0)
                    ++reads;
            });
            uint16_t port = 0;
            if (v.udp)
                port = openUdp(*com).second;
            if (v.refusedLink)
                com->open_tcp("127.0.0.1", "127.0.0.1", refusing.port());
            if (round % 2 == 1 && v.udp) {
                Sender(port).send("x");
                ASSERT_TRUE(fakes::pollUntil([&] { return reads.load() == 1; }, 10s)) << v.name;
            }
            if (!stopReturns(com)) {
                testing::internal::GetCapturedStderr();
                FAIL() << v.name << ": stop never returned in round " << round;
            }
            EXPECT_FALSE(com->running()) << v.name;
            delete com;
        }
    }
    testing::internal::GetCapturedStderr();
}

// Nothing else is due, so only the socket can end the loop's wait.
TEST(CommunicatorWaitTest, ADatagramWakesTheWait)
{
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own thread" : "pooled");
        std::unique_ptr<communicator> com(own ? new communicator()
                                              : new communicator(std::make_shared<qimo::thread_pool>(1)));
        std::atomic<int> reads{0};
        com->set_reader([&](const cerr& r, const std::string&, const std::string&) {
            if (r.code > 0)
                ++reads;
        });
        const auto [key, port] = openUdp(*com);
        ASSERT_NE(port, 0);
        Sender s(port);
        for (int i = 1; i <= 20; ++i) {
            ASSERT_TRUE(s.send("d" + std::to_string(i)));
            ASSERT_TRUE(fakes::pollUntil([&] { return reads.load() == i; }, 10s)) << "datagram " << i;
        }
        testing::internal::CaptureStderr();
        com->stop();
        com.reset();
        testing::internal::GetCapturedStderr();
    }
}

// A connected, quiet link has no deadline: a queued write must wake the loop to be written.
TEST(CommunicatorWaitTest, AQueuedWriteWakesTheWait)
{
    fakes::FakeGuiServer gui;
    ASSERT_TRUE(gui.listen());
    testing::internal::CaptureStderr();
    auto com = std::make_unique<communicator>(std::make_shared<qimo::thread_pool>(1));
    com->write_mode.store(1);
    com->set_reader([](const cerr&, const std::string&, const std::string&) {});
    com->set_sender([](const cerr&, const std::string&, const std::string&) {});
    const cerr opened = com->open_tcp("127.0.0.1", "127.0.0.1", gui.port());
    ASSERT_EQ(opened.code, 0) << opened.msg;
    ASSERT_TRUE(gui.acceptClient(10s));
    const auto block = com->find(opened.msg);
    ASSERT_TRUE(fakes::pollUntil([&] {
        std::lock_guard<std::recursive_mutex> lock(block->mutex);
        return block->endpoint->is_connected();
    }, 10s));
    const std::string destination = "1127.0.0.1:" + std::to_string(gui.port());
    std::string expected;
    for (int i = 0; i < 10; ++i) {
        const std::string text = "{\"n\":" + std::to_string(i) + "}";
        expected += text;
        com->send(opened.msg, destination, text, interval_timer::started(0.002));
        ASSERT_TRUE(gui.waitReceived([&](const std::string& all) { return all == expected; }, 10s)) << i;
    }
    com->stop();
    com.reset();
    testing::internal::GetCapturedStderr();
}

TEST(CommunicatorWaitTest, AQueuedTaskWakesTheTaskLoop)
{
    testing::internal::CaptureStderr(); // "tmpQ:" lines
    communicator com; // own-thread variant: its task loop waits on its queue alone
    std::atomic<int> ran{0};
    for (int i = 1; i <= 20; ++i) {
        com.post_task([&] { ++ran; });
        ASSERT_TRUE(fakes::pollUntil([&] { return ran.load() == i; }, 10s)) << "task " << i;
    }
    com.stop();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ran.load(), 20);
}

// Datagrams that queued while nothing read them are all handled by the next pass, up to the
// bound; the rest by the pass after.
TEST(CommunicatorWaitTest, OnePassDrainsTheQueuedDatagramsUpToTheBound)
{
    communicator com{communicator::manual_t{}};
    int reads = 0;
    com.set_reader([&](const cerr& r, const std::string& key, const std::string& peer) {
        if (r.code > 0) {
            ++reads;
            com.consume(key, peer, static_cast<std::size_t>(r.code));
        }
    });
    const auto [key, port] = openUdp(com);
    ASSERT_NE(port, 0);
    Sender s(port);
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(s.send("q"));
    com.tick();
    EXPECT_EQ(reads, 50);

    const int more = communicator::kReadsPerWake + 10;
    for (int i = 0; i < more; ++i)
        ASSERT_TRUE(s.send("q"));
    reads = 0;
    com.tick();
    EXPECT_EQ(reads, communicator::kReadsPerWake);
    com.tick();
    EXPECT_EQ(reads, more);
}

// A connection with a pause rests after each drain; a drain that hit the bound does not rest.
TEST(CommunicatorWaitTest, ReadPauseHoldsAfterADrainButNotAfterAFullOne)
{
    communicator com{communicator::manual_t{}};
    int reads = 0;
    com.set_reader([&](const cerr& r, const std::string& key, const std::string& peer) {
        if (r.code > 0) {
            ++reads;
            com.consume(key, peer, static_cast<std::size_t>(r.code));
        }
    });
    const auto [key, port] = openUdp(com);
    ASSERT_NE(port, 0);
    Sender s(port);
    const int full = communicator::kReadsPerWake + 3;
    for (int i = 0; i < full; ++i)
        ASSERT_TRUE(s.send("q"));
    com.set_read_holdoff(key, 3600.0);
    com.tick();
    EXPECT_EQ(reads, communicator::kReadsPerWake);
    com.tick(); // the bound was hit: no pause, the rest at once
    EXPECT_EQ(reads, full);
    ASSERT_TRUE(s.send("q"));
    for (int i = 0; i < 5; ++i)
        com.tick();
    EXPECT_EQ(reads, full); // resting after a drain that emptied the socket
}

TEST(CommunicatorWaitTest, ConsumedSendersDoNotCountTowardsTheSenderLimit)
{
    communicator com{communicator::manual_t{}};
    com.set_reader([&](const cerr& r, const std::string& key, const std::string& peer) {
        if (r.code > 0)
            com.consume(key, peer, static_cast<std::size_t>(r.code));
    });
    const auto [key, port] = openUdp(com);
    ASSERT_NE(port, 0);
    testing::internal::CaptureStderr();
    for (std::size_t i = 0; i <= communicator::_Icom_helper::kMaxPeers + 10; ++i) {
        Sender s(port); // a new source port each: a sender of its own
        ASSERT_TRUE(s.send("whole"));
        com.tick();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("senders: dropped the buffer"), std::string::npos) << err;
    const auto block = com.find(key);
    std::lock_guard<std::recursive_mutex> lock(block->mutex);
    EXPECT_EQ(block->endpoint->peer_count(), 0u);
}
