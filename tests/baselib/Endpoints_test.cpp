// TCP client and UDP endpoint on loopback: connect states, key texts, end of stream, oversize datagrams.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "backends/baselib/_Com_block.h"
#include "backends/baselib/_Tcp_c_helper.h"
#include "backends/baselib/_Udp_helper.h"
#include "backends/baselib/communicator.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/PollUntil.h"

using namespace std::chrono_literals;
using qimo::cerr;
using qimo::coms::communicator;

namespace {

// Drives a TCP client and a UDP endpoint over real loopback sockets and checks result codes,
// messages and key texts. The test's thread makes the ticks or reads itself, so callbacks fill
// plain vectors without a lock. Where the kernel needs time, a step is repeated by polling until
// its effect shows, not after a fixed sleep. Captured stderr is counted by phrase to show that a
// state change is printed once.
int countOf(const std::string& text, const std::string& what)
{
    int n = 0;
    // Moves on by one character, so overlapping matches count too: "aa" is found twice in "aaa".
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1))
        ++n;
    return n;
}

// Binds to port 0 so that the kernel picks a number, reads it back and closes the socket. The
// number is known to be free just then, so the caller should bind it right away.
uint16_t freeUdpPort()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

} // namespace

// Goes through the states in order: before open() a read says "Not open", after it "Not Connect",
// because no connection has been made yet.
TEST(TcpClientTest, NotConnectedClientAnswersNotConnect)
{
    communicator::_Tcp_c_helper c(6, "127.0.0.1", "127.0.0.1");
    cerr r;
    std::string peer, data;
    c.read(r, peer, data);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.msg, "Not open");
    cerr opened;
    c.open(opened);
    ASSERT_EQ(opened.code, 0) << opened.msg;
    c.read(r, peer, data);
    EXPECT_EQ(r.code, -1);
    EXPECT_EQ(r.msg, "Not Connect");
    c.write(r, "127.0.0.1:6", "x");
    EXPECT_EQ(r.msg, "Not Connect");
    c.write(r, "127.0.0.1:port", "x"); // a destination that does not parse: an error, no exception
    EXPECT_EQ(r.code, -EINVAL);
    // 70000 is a number but above 65535, the highest port, so it is refused like the text before
    // it.
    c.write(r, "127.0.0.1:70000", "x");
    EXPECT_EQ(r.code, -EINVAL);
}

TEST(TcpClientTest, RefusedThenConnectedPrintsEachChangeOnceAndSeesPeerDisconnect)
{
    fakes::FakeGuiServer gui; // bound, not listening yet: connects are refused
    ASSERT_TRUE(gui.isBound());
    communicator com{communicator::manual_t{}};
    std::vector<cerr> results;
    std::vector<std::string> peers;
    com.set_reader([&](const cerr& r, const std::string&, const std::string& peer) {
        results.push_back(r);
        peers.push_back(peer);
    });
    const cerr opened = com.open_tcp("127.0.0.1", "127.0.0.1", gui.port());
    ASSERT_EQ(opened.code, 0) << opened.msg;
    auto block = com.find(opened.msg);
    ASSERT_TRUE(block);
    auto* tcp = dynamic_cast<communicator::_Tcp_c_helper*>(block->endpoint.get());
    EXPECT_EQ(opened.msg, "1127.0.0.1:" + std::to_string(tcp->local_port())); // local end, not the server's

    testing::internal::CaptureStderr();
    // Fifty ticks against a port that refuses, yet the message is expected once: a repeated state
    // must stay silent.
    for (int i = 0; i < 50; ++i)
        com.tick();
    ASSERT_TRUE(gui.listen());
    // Client and server share this thread, so the loop has to serve both; the 1 ms accept keeps
    // the ticks coming.
    ASSERT_TRUE(fakes::pollUntil([&] {
        com.tick();
        if (!gui.hasClient())
            gui.acceptClient(1ms);
        return tcp->is_connected();
    }));
    // More ticks after the change, to catch a connect line that is printed again.
    for (int i = 0; i < 20; ++i)
        com.tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "Connection refused"), 1) << err;
    EXPECT_EQ(countOf(err, "0-Is Connect"), 1) << err;

    ASSERT_TRUE(gui.send("{\"a\":1}"));
    ASSERT_TRUE(fakes::pollUntil([&] {
        com.tick();
        return !results.empty();
    }));
    // The text is 7 bytes long. As this is the first entry, neither the refused nor the idle ticks
    // before it reached the reader.
    EXPECT_EQ(results[0].code, 7);
    EXPECT_EQ(peers[0], "1127.0.0.1:" + std::to_string(gui.port())); // peer key: the remote end
    EXPECT_EQ(com.take(opened.msg, peers[0]), "{\"a\":1}");

    gui.closeClient();
    ASSERT_TRUE(fakes::pollUntil([&] {
        com.tick();
        // back() is valid here because the data result above is already stored.
        return results.back().code == cerr::kPeerClosed;
    }));
    EXPECT_EQ(results.back().msg, "peer disconnect");
}

TEST(UdpEndpointTest, OversizeDatagramIsDroppedWithAWarning)
{
    const uint16_t port = freeUdpPort();
    communicator::_Udp_helper udp(port, "127.0.0.1");
    cerr r;
    udp.open(r);
    ASSERT_EQ(r.code, 0) << r.msg;
    EXPECT_EQ(udp.key(), "0127.0.0.1:" + std::to_string(port));

    const int tx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string big(4097, 'b'); // one byte past the read size
    ::sendto(tx, big.data(), big.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::sendto(tx, "small", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);

    std::string peer, data;
    std::vector<int> codes;
    testing::internal::CaptureStderr();
    const bool got = fakes::pollUntil([&] {
        udp.read(r, peer, data);
        // An idle read and the dropped datagram share the same code, and only the message tells
        // them apart. Idle reads are left out, as their number depends on timing.
        if (r.code != cerr::kWouldBlock || r.msg == "datagram too long")
            codes.push_back(r.code);
        return r.code > 0;
    });
    // Fetched before the assertion, so the capture is ended even if the test stops there.
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(got);
    EXPECT_EQ(codes, (std::vector<int>{cerr::kWouldBlock, 5})); // the big one only warned
    EXPECT_EQ(data, "small");
    // The sender's port is picked by the kernel, so only the address is compared. read() gives it
    // bare, without the leading 0 of a key.
    EXPECT_EQ(peer.rfind("127.0.0.1:", 0), 0u);
    EXPECT_EQ(countOf(err, "WSARead Warn: The read buffer is too small"), 1) << err;
    ::close(tx);
}

TEST(UdpEndpointTest, ListenerNeedsAnInterfaceAddress)
{
    communicator com{communicator::manual_t{}};
    const cerr r = com.open_udp("192.0.2.77", 9875, "239.255.255.255"); // no interface holds it
    EXPECT_EQ(r.code, -EADDRNOTAVAIL);
    // A failed open leaves no entry behind, so the join below meets an unknown key.
    EXPECT_EQ(com.size(), 0u);
    EXPECT_EQ(com.join("0192.0.2.77:9875", "239.255.255.255").code, -1);
}
