/*
 * Runs a DhcpSocket on the loopback card against a plain UDP peer. The tests open the socket on a
 * port chosen by the kernel, pass datagrams both ways, and check that traffic of another card is
 * dropped. A blocked receive runs in a second thread and is ended by wake, which stays in force
 * until the socket is opened again. A port already in use must be reported with the step that
 * failed.
 */
#include <gtest/gtest.h>

#include "platform/DhcpSocket.h"
#include "tests/platform/LoopbackUdpPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

// A plain UDP socket on 127.0.0.1 playing the client.
using Peer = LoopbackUdpPeer;

// Bytes waiting in the receive queue of the UDP socket bound to 127.0.0.1:port (-1: none found).
long receiveQueueBytes(std::uint16_t port)
{
    std::ifstream in("/proc/net/udp");
    std::string line;
    std::getline(in, line); // header
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", unsigned(port));
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues;
        // The fifth field is "tx_queue:rx_queue" in hex; the part after the colon is the number of
        // bytes still waiting to be read.
        fields >> slot >> local >> remote >> state >> queues;
        if (local == wanted)
            return std::stol(queues.substr(queues.find(':') + 1), nullptr, 16);
    }
    return -1;
}

platform::DhcpSocket::Options loopbackOptions(unsigned cardIndex)
{
    platform::DhcpSocket::Options o;
    o.bindAddress = kLoopback;
    // Port 0 lets the kernel pick a free port, which the tests read back with localPort().
    o.port = 0;
    o.cardIndex = cardIndex;
    o.sourceAddress = kLoopback;
    return o;
}

} // namespace

TEST(DhcpSocket, ReceivesFromItsCardAndRepliesThroughIt)
{
    platform::DhcpSocket s;
    ASSERT_TRUE(s.open(loopbackOptions(if_nametoindex("lo"))).ok);
    ASSERT_NE(s.localPort(), 0);

    Peer peer;
    peer.sendTo(s.localPort(), {1, 2, 3});
    std::uint8_t buf[64];
    const auto r = s.receive(buf, sizeof buf);
    ASSERT_EQ(r.status, platform::DhcpSocket::Status::Datagram);
    // Fatal, because the next line reads the third byte of the buffer.
    ASSERT_EQ(r.size, 3u);
    EXPECT_EQ(buf[2], 3);

    const std::uint8_t reply[] = {9, 8, 7, 6};
    EXPECT_EQ(s.send(reply, sizeof reply, kLoopback, peer.port()), 0);
    sockaddr_in from{};
    const auto got = peer.receive(2000, &from);
    EXPECT_EQ(got, (std::vector<std::uint8_t>{9, 8, 7, 6}));
    EXPECT_EQ(ntohs(from.sin_port), s.localPort());
    EXPECT_EQ(ntohl(from.sin_addr.s_addr), kLoopback);
}

TEST(DhcpSocket, DropsDatagramsOfOtherCards)
{
    // An index no card has: whatever arrives on lo is another card's traffic.
    platform::DhcpSocket s;
    ASSERT_TRUE(s.open(loopbackOptions(if_nametoindex("lo") + 1000)).ok);
    // Starts as Error so that Stopped at the end can come only from the receive call.
    platform::DhcpSocket::Status seen = platform::DhcpSocket::Status::Error;
    std::thread t([&] {
        std::uint8_t buf[64];
        seen = s.receive(buf, sizeof buf).status;
    });
    Peer peer;
    peer.sendTo(s.localPort(), {1, 2, 3});
    // Once the receiver has taken the datagram off the queue it must still be waiting.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // An empty queue shows that the receiver has taken the datagram. The deadline keeps the test
    // from hanging if that never happens.
    while (receiveQueueBytes(s.localPort()) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(receiveQueueBytes(s.localPort()), 0);
    s.wake();
    // The join must come before reading seen, which the other thread writes without a lock.
    t.join();
    EXPECT_EQ(seen, platform::DhcpSocket::Status::Stopped);
}

TEST(DhcpSocket, WakeEndsABlockedReceiveAndStaysSet)
{
    platform::DhcpSocket s;
    ASSERT_TRUE(s.open(loopbackOptions(0)).ok);
    platform::DhcpSocket::Status seen = platform::DhcpSocket::Status::Error;
    std::thread t([&] {
        std::uint8_t buf[64];
        seen = s.receive(buf, sizeof buf).status;
    });
    // May run before or after the thread reaches receive. Both orders must end in Stopped, because
    // a wake-up stays set.
    s.wake();
    t.join();
    EXPECT_EQ(seen, platform::DhcpSocket::Status::Stopped);
    std::uint8_t buf[64];
    EXPECT_EQ(s.receive(buf, sizeof buf).status, platform::DhcpSocket::Status::Stopped);

    // Reopening starts without the old wake-up.
    ASSERT_TRUE(s.open(loopbackOptions(0)).ok);
    Peer peer;
    peer.sendTo(s.localPort(), {5});
    EXPECT_EQ(s.receive(buf, sizeof buf).status, platform::DhcpSocket::Status::Datagram);
}

TEST(DhcpSocket, ReportsATakenPortAsABindFailure)
{
    platform::DhcpSocket first;
    ASSERT_TRUE(first.open(loopbackOptions(0)).ok);
    platform::DhcpSocket second;
    auto o = loopbackOptions(0);
    // Same address and port as the first socket, so the bind step is the one that must fail.
    o.port = first.localPort();
    const auto r = second.open(o);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.failedStep, platform::DhcpSocket::Step::Bind);
    EXPECT_EQ(r.error, EADDRINUSE);
    EXPECT_FALSE(second.isOpen());
    // After a failed open the socket must refuse work with an error: receive must return at once
    // instead of blocking.
    std::uint8_t buf[4];
    EXPECT_EQ(second.receive(buf, sizeof buf).status, platform::DhcpSocket::Status::Error);
    EXPECT_NE(second.send(buf, sizeof buf, kLoopback, 9), 0);
    second.wake(); // harmless when closed
}
