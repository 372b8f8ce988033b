// TCP and UDP socket helpers on real sockets at 127.0.0.1.
#include "backends/qimo/IoContext.h"
#include "backends/qimo/_Tcp_c_helper.h"
#include "backends/qimo/_Udp_c_helper.h"

#include "tests/support/FakeGuiServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using qimo::_Tcp_c_helper;
using qimo::_Udp_c_helper;
using qimo::IoContext;
using qimo::IoResult;

namespace {

// A plain UDP socket bound to an address (127.0.0.1 by default), with the reuse options asked for.
struct RawUdp {
    // Bit flags: they are combined with | and tested one by one with &.
    enum Reuse { kNoReuse = 0, kReuseAddress = 1, kReusePort = 2 };
    int fd = -1;
    uint16_t port = 0;
    // Stays 0 when bind succeeds. When it fails this holds the error and port stays 0, which is
    // how tests tell the two outcomes apart.
    int bindErrno = 0;
    // With wanted 0 the kernel picks a free port, which getsockname then reads back. The reuse
    // options must be set before bind, since bind is where the kernel compares them with the
    // sockets already there.
    explicit RawUdp(uint16_t wanted = 0, int reuse = kNoReuse, const char* address = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        if (reuse & kReuseAddress)
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (reuse & kReusePort)
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(wanted);
        ::inet_pton(AF_INET, address, &sa.sin_addr);
        socklen_t len = sizeof sa;
        // A failed bind is recorded and not reported as a test failure, because some tests expect
        // it.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0)
            bindErrno = errno;
        else if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
            port = ntohs(sa.sin_port);
    }
    ~RawUdp() { ::close(fd); }
    // The target is fixed to loopback, whatever address this socket was bound to.
    void sendTo(uint16_t to, const std::string& data) const
    {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(to);
        ::inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // Blocks until a datagram arrives. An error and an empty datagram both come back as an empty
    // string.
    std::string receive() const
    {
        char buf[8192];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
};

// Port 0 asks for any free port; boundPort then tells which one the helper got.
std::unique_ptr<_Udp_c_helper> openUdp(uint16_t port = 0)
{
    auto h = std::make_unique<_Udp_c_helper>(port, "127.0.0.1", IoContext::shared());
    IoResult r;
    h->open(r);
    EXPECT_EQ(r.code, 0) << r.text;
    return h;
}

// Polls a non-blocking receive until a datagram arrives or the limit passes.
IoResult receiveWithin(_Udp_c_helper& h, std::string& out, std::string& addr, uint16_t& port)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    IoResult r;
    while (std::chrono::steady_clock::now() < deadline) {
        // Each try starts from a clean result, so nothing is carried over from the try before.
        r = IoResult{};
        h.receiveFrom(out, r, addr, port);
        // Code 0 means nothing has arrived yet. A byte count is positive and an error negative,
        // and both end the polling.
        if (r.code != 0)
            return r;
        std::this_thread::sleep_for(1ms);
    }
    // After five seconds without data the result still has code 0, so the caller's check on the
    // byte count fails.
    return r;
}

// Opening binds the local side and does not contact the remote port, so this succeeds even when no
// server listens there. Connecting is a separate call.
std::unique_ptr<_Tcp_c_helper> openTcp(uint16_t remotePort, const std::string& local = "127.0.0.1")
{
    auto h = std::make_unique<_Tcp_c_helper>(remotePort, "127.0.0.1", local, IoContext::shared());
    IoResult r;
    h->open(r);
    EXPECT_EQ(r.code, 0) << r.text;
    return h;
}

// Polls read in the same way as receiveWithin: 0 means try again, and data, end of stream or an
// error return at once.
IoResult readWithin(_Tcp_c_helper& h, std::string& out)
{
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    IoResult r;
    while (std::chrono::steady_clock::now() < deadline) {
        r = IoResult{};
        h.read(out, r);
        if (r.code != 0)
            return r;
        std::this_thread::sleep_for(1ms);
    }
    return r;
}

} // namespace

TEST(UdpHelperTest, EndpointTextIsTheConfiguredAddressAndPort)
{
    _Udp_c_helper h(58888, "127.0.0.1", IoContext::shared());
    EXPECT_EQ(h.endpointText(), "127.0.0.1:58888");
    EXPECT_FALSE(h.isOpen());
    // UDP has no handshake to wait for, so the helper counts as connected even before it is
    // opened.
    EXPECT_TRUE(h.isConnected());
}

TEST(UdpHelperTest, LongDatagramArrivesCutTo4096BytesWithItsSender)
{
    auto h = openUdp();
    RawUdp peer;
    // A marker value: an idle receive must report 0 and leave the caller's buffer as it was.
    std::string out = "untouched";
    std::string addr;
    uint16_t port = 0;
    IoResult idle;
    h->receiveFrom(out, idle, addr, port);
    EXPECT_EQ(idle.code, 0);
    EXPECT_EQ(out, "untouched");

    // 5000 bytes exceed the 4096 limit by 904, and those are lost. The pattern steps by 7 and
    // repeats after 256 bytes, so data shifted by a few bytes would not match.
    std::string big(5000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    peer.sendTo(h->boundPort(), big);
    const IoResult r = receiveWithin(*h, out, addr, port);
    EXPECT_EQ(r.code, 4096);
    EXPECT_EQ(out, big.substr(0, 4096));
    EXPECT_EQ(addr, "127.0.0.1");
    EXPECT_EQ(port, peer.port);
}

TEST(UdpHelperTest, SendToReachesThePeerAndRefusesBadTargets)
{
    auto h = openUdp();
    RawUdp peer;
    IoResult r;
    h->sendTo("ping", r, "127.0.0.1", peer.port);
    // Success gives the number of bytes sent, here 4.
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(peer.receive(), "ping");

    // The port is an int so that out-of-range numbers reach the helper. Cut to 16 bits, 70000
    // would become 4464 and -1 would become 65535, both usable ports.
    struct Case {
        const char* address;
        int port;
        int code;
    };
    // Each row has one bad part: an unreadable address with a usable port, or a good address with
    // a port out of range.
    const Case cases[] = {
        {"not-an-address", 9, -EINVAL},
        {"127.0.0.1", 70000, -EINVAL},
        {"127.0.0.1", -1, -EINVAL},
    };
    for (const auto& c : cases) {
        IoResult bad;
        h->sendTo("x", bad, c.address, c.port);
        EXPECT_EQ(bad.code, c.code) << c.address << ":" << c.port;
        EXPECT_FALSE(bad.text.empty());
    }
}

TEST(UdpHelperTest, BroadcastTargetIsAllowed)
{
    // Linux refuses a broadcast destination without SO_BROADCAST (EACCES); tovik's search needs it.
    auto h = openUdp();
    // Supplies a port number to aim at. Its receive is not called, so the test covers permission
    // to send and not delivery.
    RawUdp peer;
    IoResult r;
    h->sendTo("who", r, "127.255.255.255", peer.port);
    EXPECT_EQ(r.code, 3) << r.text;
}

TEST(UdpHelperTest, BindConflictWithASocketWithoutReuseFails)
{
    RawUdp holder; // bound without SO_REUSEADDR
    ASSERT_NE(holder.port, 0);
    // Constructing the helper does not touch the port; the conflict shows at open.
    _Udp_c_helper h(holder.port, "127.0.0.1", IoContext::shared());
    IoResult r;
    h.open(r);
    // Open reports errno as a positive number, unlike sends and receives, which report it negated.
    EXPECT_EQ(r.code, EADDRINUSE);
    // rfind with position 0 can match at the very start only, so this tests for the prefix "bind:
    // ".
    EXPECT_EQ(r.text.rfind("bind: ", 0), 0u) << r.text;
    EXPECT_FALSE(h.isOpen());
}

TEST(UdpHelperTest, APortHeldWithAddressReuseIsNotSharedEither)
{
    // Whoever bound first, with reuse or not, the helper never binds beside it.
    for (const int reuse : {int{RawUdp::kReuseAddress}, RawUdp::kReuseAddress | RawUdp::kReusePort}) {
        // Lives for one round, so its port is released before the next combination is tried.
        RawUdp holder(0, reuse);
        ASSERT_NE(holder.port, 0);
        _Udp_c_helper h(holder.port, "127.0.0.1", IoContext::shared());
        IoResult r;
        h.open(r);
        EXPECT_EQ(r.code, EADDRINUSE) << reuse;
        EXPECT_EQ(r.text.rfind("bind: ", 0), 0u) << r.text;
        EXPECT_FALSE(h.isOpen());
    }
}

TEST(UdpHelperTest, AnOpenPortRefusesEverySecondBindUntilItCloses)
{
    auto h = openUdp();
    // The kernel chose this port at open. The later binds name it explicitly to force the
    // conflict.
    const uint16_t port = h->boundPort();
    ASSERT_NE(port, 0);

    // A second helper (a second copy of the program) on the same port.
    _Udp_c_helper second(port, "127.0.0.1", IoContext::shared());
    IoResult r;
    second.open(r);
    EXPECT_EQ(r.code, EADDRINUSE) << r.text;
    EXPECT_EQ(r.text.rfind("bind: ", 0), 0u) << r.text;
    EXPECT_FALSE(second.isOpen());

    // Another program asking the system to share the port, on its address or on every address.
    struct Case {
        int reuse;
        const char* address;
        const char* why;
    };
    const Case cases[] = {
        {RawUdp::kNoReuse, "127.0.0.1", "plain bind"},
        {RawUdp::kReuseAddress, "127.0.0.1", "address reuse, which Linux grants UDP without a user check"},
        {RawUdp::kReuseAddress | RawUdp::kReusePort, "127.0.0.1", "port reuse as well"},
        {RawUdp::kReuseAddress, "0.0.0.0", "the wildcard address covers ours"},
    };
    for (const auto& c : cases) {
        // Each row gets its own socket, and its destructor closes it before the next row.
        RawUdp other(port, c.reuse, c.address);
        EXPECT_EQ(other.bindErrno, EADDRINUSE) << c.why;
        EXPECT_EQ(other.port, 0) << c.why;
    }

    // Closed, the port is free again for the next open.
    h->close();
    // Binds the exact port that was just held, so it succeeds only if close released it.
    _Udp_c_helper again(port, "127.0.0.1", IoContext::shared());
    IoResult reopened;
    again.open(reopened);
    EXPECT_EQ(reopened.code, 0) << reopened.text;
}

TEST(UdpHelperTest, OpenFailsOnUnreadableOrForeignFamilyAddress)
{
    // The last entry is a valid IPv6 address, which an IPv4 socket cannot bind.
    for (const char* address : {"", "no.such.address", "::1"}) {
        _Udp_c_helper h(0, address, IoContext::shared());
        IoResult r;
        h.open(r);
        // Just the sign is checked, since the rows may fail with different error numbers.
        EXPECT_GT(r.code, 0) << address;
        EXPECT_EQ(r.text.rfind("bind: ", 0), 0u) << address << " " << r.text;
        EXPECT_FALSE(h.isOpen());
    }
}

TEST(UdpHelperTest, CloseTreatsNotConnectedAsDoneAndLaterCallsFailWithBadDescriptor)
{
    auto h = openUdp();
    h->close();
    EXPECT_FALSE(h->isOpen());
    // Closing twice must do no harm.
    h->close();
    std::string out;
    std::string addr;
    uint16_t port = 0;
    IoResult r;
    h->receiveFrom(out, r, addr, port);
    // A closed helper must not answer 0, because a polling caller would take that for "no data
    // yet" and go on waiting.
    EXPECT_EQ(r.code, -EBADF);
    IoResult s;
    h->sendTo("x", s, "127.0.0.1", 9);
    EXPECT_EQ(s.code, -EBADF);
}

TEST(TcpHelperTest, OpenBindsAnEphemeralPortAndNamesIt)
{
    // Nothing has to listen on 6666, since the test does not connect.
    auto h = openTcp(6666);
    EXPECT_NE(h->localPort(), 0);
    // The text names the local port chosen at open, not the remote one.
    EXPECT_EQ(h->endpointText(), "127.0.0.1:" + std::to_string(h->localPort()));
    EXPECT_FALSE(h->isConnected());

    // An unreadable local address is found at open, with the same "bind: " prefix as a port
    // conflict.
    _Tcp_c_helper bad(6666, "127.0.0.1", "nonsense", IoContext::shared());
    IoResult r;
    bad.open(r);
    EXPECT_EQ(r.code, EINVAL);
    EXPECT_EQ(r.text.rfind("bind: ", 0), 0u) << r.text;
    EXPECT_FALSE(bad.isOpen());
}

TEST(TcpHelperTest, ConnectIsRefusedUntilTheServerListensThenSucceedsOnTheSameSocket)
{
    fakes::FakeGuiServer server; // bound, not listening
    ASSERT_TRUE(server.isBound());
    // The server holds its port without listening, so no other program can accept there and the
    // refusal is certain.
    auto h = openTcp(server.port());
    IoResult refused;
    h->connect(refused);
    EXPECT_EQ(refused.code, -ECONNREFUSED);
    EXPECT_FALSE(refused.text.empty());
    EXPECT_FALSE(h->isConnected());

    ASSERT_TRUE(server.listen());
    IoResult ok;
    h->connect(ok);
    EXPECT_EQ(ok.code, 0) << ok.text;
    EXPECT_TRUE(h->isConnected());
    ASSERT_TRUE(server.acceptClient(5s));
    // Still the port it was opened with, so the port's key stays true after failed attempts.
    EXPECT_EQ(server.clientPort(), h->localPort());
    // Connecting again while connected counts as success, so a caller may repeat the call without
    // checking first.
    IoResult again;
    h->connect(again);
    EXPECT_EQ(again.code, 0);
}

TEST(TcpHelperTest, ConnectWaitIsBoundedWhenTheServerNeverAnswers)
{
    // A listener whose accept queue is full drops new handshakes, so the connect hangs.
    fakes::FakeGuiServer server;
    ASSERT_TRUE(server.listen(0));
    // Keeps the earlier sockets open: destroying one would end its connection and could make room
    // in the accept queue.
    std::vector<std::unique_ptr<_Tcp_c_helper>> fillers;
    IoResult r;
    // How many connections fit before the queue is full depends on the kernel, so up to eight are
    // tried and the loop stops at the first timeout.
    for (int i = 0; i < 8 && r.code != -ETIMEDOUT; ++i) {
        fillers.push_back(openTcp(server.port()));
        r = IoResult{};
        fillers.back()->connect(r);
    }
    EXPECT_EQ(r.code, -ETIMEDOUT) << r.text;
    EXPECT_FALSE(fillers.back()->isConnected());
}

TEST(TcpHelperTest, ReadReportsNothingDataAndEndOfStream)
{
    fakes::FakeGuiServer server;
    ASSERT_TRUE(server.listen());
    auto h = openTcp(server.port());
    IoResult c;
    h->connect(c);
    ASSERT_EQ(c.code, 0) << c.text;
    // The server must hold the accepted connection before it can send on it or close it.
    ASSERT_TRUE(server.acceptClient(5s));

    std::string out = "untouched";
    IoResult idle;
    h->read(out, idle);
    EXPECT_EQ(idle.code, 0);
    EXPECT_EQ(out, "untouched");

    ASSERT_TRUE(server.send("{\"sf\":\"0+1\"}"));
    IoResult data = readWithin(*h, out);
    // The code is the byte count; the text {"sf":"0+1"} is 12 bytes long.
    EXPECT_EQ(data.code, 12);
    EXPECT_EQ(out, "{\"sf\":\"0+1\"}");

    server.closeClient();
    IoResult end = readWithin(*h, out);
    // End of stream needs a code of its own, because 0 already means that no data is waiting.
    EXPECT_EQ(end.code, IoResult::kEndOfStream);
    // Pins the number itself, one above the smallest 32-bit value and far from any negated errno.
    EXPECT_EQ(end.code, -2147483647);
    EXPECT_TRUE(end.failed());
}

TEST(TcpHelperTest, WriteToAClosedPeerFailsWithoutEndingTheProcess)
{
    fakes::FakeGuiServer server;
    ASSERT_TRUE(server.listen());
    auto h = openTcp(server.port());
    IoResult c;
    h->connect(c);
    ASSERT_TRUE(server.acceptClient(5s));
    server.closeClient();

    // The first write may still be accepted; the peer's reset makes a later one fail (no SIGPIPE).
    IoResult r;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // Codes of 0 and above mean the write was accepted, so writing goes on until one fails or five
    // seconds pass.
    while (r.code >= 0 && std::chrono::steady_clock::now() < deadline) {
        r = IoResult{};
        h->write(std::string(1000, 'x'), r);
        std::this_thread::sleep_for(1ms);
    }
    // Which of the two errors comes first depends on when the reset arrives, so both are accepted.
    EXPECT_TRUE(r.code == -EPIPE || r.code == -ECONNRESET) << r.code << " " << r.text;
}

TEST(TcpHelperTest, LargeWriteArrivesWholeAcrossPartialSends)
{
    fakes::FakeGuiServer server;
    ASSERT_TRUE(server.listen());
    auto h = openTcp(server.port());
    IoResult c;
    h->connect(c);
    ASSERT_TRUE(server.acceptClient(5s));

    // 12 MiB is meant to exceed the socket buffers. The letters repeat every 26 bytes, which
    // divides no power of two, so losing or doubling a block of such a size would shift the text.
    std::string message(12 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<char>('a' + i % 26);
    IoResult w;
    // The write cannot finish until the server takes data, so writing and receiving must go on at
    // the same time.
    std::thread writer([&] { h->write(message, w); });
    const bool all = server.waitReceivedAtLeast(message.size(), 20s);
    // Joined before the assertion, which could otherwise leave the test while the thread still
    // uses its locals.
    writer.join();
    ASSERT_TRUE(all);
    EXPECT_EQ(w.code, static_cast<int32_t>(message.size())) << w.text;
    // Compared inside EXPECT_TRUE so that a failure does not print two 12 MiB strings.
    EXPECT_TRUE(server.received() == message);
}

TEST(TcpHelperTest, StalledWriteKeepsTheRestAndSendsItBeforeTheNextMessage)
{
    fakes::FakeGuiServer server;
    ASSERT_TRUE(server.listen());
    auto h = openTcp(server.port());
    IoResult c;
    h->connect(c);
    ASSERT_TRUE(server.acceptClient(5s));

    // Far more than the socket buffers hold while nobody reads: the send stalls part-way.
    std::string first(64 * 1024 * 1024, 'F');
    IoResult stalled;
    // Runs on the test thread with no one receiving, so it has to give up by itself instead of
    // blocking for good.
    h->write(first, stalled);
    ASSERT_EQ(stalled.code, -EAGAIN) << stalled.text;
    EXPECT_NE(stalled.text.find("kept for the next write"), std::string::npos) << stalled.text;

    IoResult next;
    // This write must first send what is left of the 64 MiB, which needs the server to receive
    // meanwhile, hence the second thread.
    std::thread writer([&] { h->write("{\"next\":1}", next); });
    const bool all = server.waitReceivedAtLeast(first.size() + 10, 30s);
    writer.join();
    ASSERT_TRUE(all);
    // The count covers the new message alone, the 10 bytes of {"next":1}, and not the rest sent
    // before it.
    EXPECT_EQ(next.code, 10) << next.text;
    // Equality shows that no byte of the first message was lost or sent twice around the stall.
    EXPECT_TRUE(server.received() == first + "{\"next\":1}");
}

TEST(TcpHelperTest, CloseLeavesANeverConnectedSocketOpenAndClosesAConnectedOne)
{
    auto never = openTcp(6666);
    // Close leaves the socket alone when no connection was made, so the helper keeps its local
    // port for a later connect.
    never->close();
    EXPECT_TRUE(never->isOpen());

    fakes::FakeGuiServer server;
    ASSERT_TRUE(server.listen());
    auto h = openTcp(server.port());
    IoResult c;
    h->connect(c);
    ASSERT_EQ(c.code, 0);
    h->close();
    EXPECT_FALSE(h->isOpen());
    EXPECT_FALSE(h->isConnected());
    std::string out;
    IoResult r;
    h->read(out, r);
    EXPECT_EQ(r.code, -EBADF);
    IoResult w;
    h->write("x", w);
    EXPECT_EQ(w.code, -EBADF);
    // Connect does not create a new socket after close; the helper stays unusable and says so.
    IoResult again;
    h->connect(again);
    EXPECT_EQ(again.code, -EBADF);
}
