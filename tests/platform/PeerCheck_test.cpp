// Peer owner lookup: the /proc/net table reader and live loopback sockets.
#include "platform/PeerCheck.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// The column heading that opens the kernel's table. Some cases include it and others start with a
// data row, so the reader has to cope with both.
const char* kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

// Builds one row in the kernel's TCP table layout, in state 01 (established). The two ends, the
// uid and the inode vary; they are passed as text so that a case can supply malformed fields. The
// longer IPv6 addresses go through it too.
std::string row4(const char* local, const char* remote, const char* uid, const char* inode)
{
    return std::string("   3: ") + local + " " + remote + " 01 00000000:00000000 00:00000000 00000000  " + uid +
           "        0 " + inode + " 1 0000000000000000 20 4 30 10 -1\n";
}

TEST(PeerCheckTable, MatchesOnlyOwnedLoopbackRowsWithBothPorts)
{
    struct Case {
        const char* name;
        std::string table;
        std::vector<uint32_t> expected;
    };
    const uint16_t lp = 0xB3AB, rp = 0x1A0A; // 46037 -> 6666
    const Case cases[] = {
        {"v4 loopback", kHeading + row4("0100007F:B3AB", "0100007F:1A0A", "1000", "4242"), {1000}},
        {"other 127/8 address", row4("0200007F:B3AB", "0100007F:1A0A", "7", "1"), {7}},
        {"ports swapped", row4("0100007F:1A0A", "0100007F:B3AB", "1000", "4242"), {}},
        {"remote not loopback", row4("0100007F:B3AB", "0A00000A:1A0A", "1000", "4242"), {}},
        {"local not loopback", row4("C0A80001:B3AB", "0100007F:1A0A", "1000", "4242"), {}},
        {"no owning socket", row4("0100007F:B3AB", "0100007F:1A0A", "0", "0"), {}},
        {"v6 loopback",
         row4("00000000000000000000000001000000:B3AB", "00000000000000000000000001000000:1A0A", "33", "9"),
         {33}},
        {"v4-mapped loopback",
         row4("0000000000000000FFFF00000100007F:B3AB", "0000000000000000FFFF00000100007F:1A0A", "34", "9"),
         {34}},
        {"v6 not loopback",
         row4("00000000000000000000000002000000:B3AB", "00000000000000000000000001000000:1A0A", "33", "9"),
         {}},
        {"two rows",
         row4("0100007F:B3AB", "0100007F:1A0A", "5", "1") + row4("0100007F:B3AB", "0100007F:1A0A", "6", "2"),
         {5, 6}},
        {"truncated row", "   3: 0100007F:B3AB 0100007F:1A0A 01 00000000:00000000", {}},
        {"bad uid", row4("0100007F:B3AB", "0100007F:1A0A", "x1", "1"), {}},
        {"port too long", row4("0100007F:0B3AB", "0100007F:1A0A", "1", "1"), {}},
        {"garbage", std::string("\0\xff::\n:\n 1: :\n", 13), {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        // A fresh list for each case, so that no uid can carry over from the one before.
        std::vector<uint32_t> uids;
        platform::collectTcpOwners(c.table, lp, rp, uids);
        EXPECT_EQ(uids, c.expected) << c.name;
    }
}

TEST(PeerCheckTable, SocketRowsMatchBothEndsExactlyOrphansIncluded)
{
    struct Case {
        const char* name;
        std::string table;
        std::vector<std::pair<uint32_t, uint64_t>> expected; // uid, inode
    };
    // The client 127.0.0.2:6666 talking to the server 127.0.0.1:6666.
    const platform::TcpEndpoint client{0x7f000002, 0x1A0A}, server{0x7f000001, 0x1A0A};
    // Both ends use port 6666, so the addresses alone tell the client's row from the server's.
    // Unlike the uid lookup above, another loopback address does not match here, and an orphaned
    // row is returned with inode 0 instead of being skipped. An IPv4 address mapped into IPv6
    // still counts as the same end, while the IPv6 loopback address does not.
    const Case cases[] = {
        {"the client's row", kHeading + row4("0200007F:1A0A", "0100007F:1A0A", "1000", "4242"), {{1000, 4242}}},
        {"orphaned: kept, with inode 0", row4("0200007F:1A0A", "0100007F:1A0A", "65534", "0"), {{65534, 0}}},
        {"the server's own accepted row (ends swapped)", row4("0100007F:1A0A", "0200007F:1A0A", "0", "77"), {}},
        {"same ports, another local address", row4("0300007F:1A0A", "0100007F:1A0A", "0", "77"), {}},
        {"same ports, another remote address", row4("0200007F:1A0A", "0300007F:1A0A", "0", "77"), {}},
        {"another local port", row4("0200007F:1A0B", "0100007F:1A0A", "0", "77"), {}},
        {"v4-mapped in tcp6",
         row4("0000000000000000FFFF00000200007F:1A0A", "0000000000000000FFFF00000100007F:1A0A", "34", "9"),
         {{34, 9}}},
        {"v6 loopback is not an IPv4 end",
         row4("00000000000000000000000001000000:1A0A", "00000000000000000000000001000000:1A0A", "33", "9"),
         {}},
        {"bad inode", row4("0200007F:1A0A", "0100007F:1A0A", "5", "x"), {}},
        {"garbage", std::string("\0\xff::\n:\n 1: :\n", 13), {}},
    };
    for (const Case& c : cases) {
        std::vector<platform::TcpSocketRow> rows;
        platform::collectTcpSockets(c.table, client, server, rows);
        std::vector<std::pair<uint32_t, uint64_t>> got;
        // Reduces the rows to plain pairs, which can be compared with the expected list in one
        // step.
        for (const auto& r : rows)
            got.emplace_back(r.uid, r.inode);
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Owns up to three sockets of one connection and closes them even when a fatal assertion leaves
// the test early. -1 marks an unused slot, so a test that closes one by hand must set it back to
// -1, or the number would be closed a second time.
struct Pair {
    int listener = -1, client = -1, server = -1;
    uint16_t listenPort = 0, clientPort = 0;
    ~Pair()
    {
        for (int fd : {listener, client, server})
            if (fd >= 0)
                ::close(fd);
    }
};

// Gives the port in host byte order. The sockets here are mostly bound to port 0, so the real
// number has to be asked for.
uint16_t localPort(int fd)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Returns the far end of the connection when peer is true and the socket's own end otherwise.
// Address and port are turned into host byte order, as TcpEndpoint holds them.
platform::TcpEndpoint endOf(int fd, bool peer)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (peer)
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len);
    else
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return platform::TcpEndpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
}

// The inode fstat reports for a socket is the number the kernel lists in its TCP table, so the two
// can be compared. A failed call gives 0, the value that also stands for no owner in that table.
uint64_t inodeOf(int fd)
{
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

// Listens on a port chosen by the kernel and returns -1 on failure. The kernel completes
// connections into the backlog by itself, so a client can connect before the test calls accept;
// the tests below rely on this to look at a connection that is not yet accepted.
int listenLoopback()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A client of 127.0.0.1:port; from = "a.b.c.d" and sourcePort bind its own end first.
int connectLoopback(uint16_t port, const char* from = nullptr, uint16_t sourcePort = 0)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (from != nullptr) {
        sockaddr_in own{};
        own.sin_family = AF_INET;
        // With the default of 0 the kernel picks the source port, and the address alone is fixed.
        own.sin_port = htons(sourcePort);
        ::inet_pton(AF_INET, from, &own.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
            ::close(fd);
            return -1;
        }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(PeerCheckLive, BothEndsOfOwnConnectionAreSameUser)
{
    Pair p;
    p.listener = listenLoopback();
    ASSERT_GE(p.listener, 0);
    p.listenPort = localPort(p.listener);
    p.client = connectLoopback(p.listenPort);
    ASSERT_GE(p.client, 0);
    p.clientPort = localPort(p.client);
    // Both ends are read from the client's socket, so the server's address is known before accept
    // has created a socket for it.
    const platform::TcpEndpoint clientEnd = endOf(p.client, false), serverEnd = endOf(p.client, true);

    // Until accepted, the server end has no owning process.
    EXPECT_EQ(platform::tcpOwnerUid(p.listenPort, p.clientPort), std::nullopt);
    EXPECT_FALSE(platform::isSameUserPeer(serverEnd, clientEnd));
    EXPECT_EQ(platform::serverEndOwnerUid(p.client), std::nullopt);

    // From here on the server end has a socket of this process, so the lookups that found nothing
    // above must now succeed.
    p.server = ::accept(p.listener, nullptr, nullptr);
    ASSERT_GE(p.server, 0);
    // The first port is the local one of the row looked for, here the client's; the check before
    // accept asked for the server's row.
    EXPECT_EQ(platform::tcpOwnerUid(p.clientPort, p.listenPort), ::geteuid());
    EXPECT_TRUE(platform::isSameUserPeer(clientEnd, serverEnd)); // as the server checks
    EXPECT_TRUE(platform::isSameUserPeer(serverEnd, clientEnd)); // as the client checks
    EXPECT_EQ(platform::serverEndOwnerUid(p.client), ::geteuid());
    EXPECT_EQ(platform::serverEndOwnerUid(p.listener), std::nullopt); // not a connection
    EXPECT_EQ(platform::serverEndOwnerUid(-1), std::nullopt);
    // One port off, or another loopback address with the right port, must be enough to refuse the
    // peer.
    EXPECT_FALSE(platform::isSameUserPeer(clientEnd, platform::TcpEndpoint{serverEnd.address, uint16_t(p.listenPort + 1)}));
    EXPECT_FALSE(platform::isSameUserPeer(platform::TcpEndpoint{0x7f000002, clientEnd.port}, serverEnd));

    const auto owner = platform::tcpSocketOwner(clientEnd, serverEnd);
    ASSERT_TRUE(owner.has_value());
    // The table row must lead back to exactly this client socket, not just to some socket of the
    // same user.
    EXPECT_EQ(owner->inode, inodeOf(p.client));
    EXPECT_TRUE(platform::processHoldsSocket(::getpid(), owner->inode));
    EXPECT_FALSE(platform::processHoldsSocket(::getpid(), owner->inode + 1000000));
    // Process number 0 must be answered with false, even for an inode that is in use.
    EXPECT_FALSE(platform::processHoldsSocket(0, owner->inode));
}

// A client that binds another loopback address with the server's own port as its source port,
// sends and closes before the server looks: its row is orphaned, and the server's own accepted
// socket (the same two ports the other way round) must not pass as the peer.
TEST(PeerCheckLive, ClosedClientOnTheServersPortIsNotTakenForTheServersOwnSocket)
{
    Pair p;
    p.listener = listenLoopback();
    ASSERT_GE(p.listener, 0);
    p.listenPort = localPort(p.listener);
    p.client = connectLoopback(p.listenPort, "127.0.0.2", p.listenPort);
    ASSERT_GE(p.client, 0);
    const platform::TcpEndpoint clientEnd = endOf(p.client, false);
    ASSERT_EQ(clientEnd.port, p.listenPort);
    ASSERT_EQ(::send(p.client, "{}", 2, MSG_NOSIGNAL), 2);
    ::close(p.client);
    // The socket is closed already; without this the destructor of Pair would close the number
    // again.
    p.client = -1;

    // The handshake was finished before the client closed, so the connection is still in the
    // backlog and can be accepted.
    p.server = ::accept(p.listener, nullptr, nullptr);
    ASSERT_GE(p.server, 0);
    const platform::TcpEndpoint peer = endOf(p.server, true), self = endOf(p.server, false);
    EXPECT_EQ(peer, clientEnd);
    EXPECT_FALSE(platform::isSameUserPeer(peer, self));
    // The client's socket is gone, so there must be no owner, although this process owns the row
    // with the ends swapped.
    EXPECT_EQ(platform::tcpSocketOwner(peer, self), std::nullopt);
    // Our accepted socket is the only owned row with these two ports.
    EXPECT_EQ(platform::tcpOwnerUid(p.listenPort, p.listenPort), ::geteuid());
}

TEST(PeerCheckLive, ClientOfAnotherUserIsNotSameUser)
{
    // Switching to another uid needs root, so the test is skipped for ordinary users.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client under another uid";
    int listener = listenLoopback();
    ASSERT_GE(listener, 0);
    uint16_t port = localPort(listener);
    // The child reports its port through ready and then waits on done, so its socket stays open
    // until the parent has finished its lookups.
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The group is changed first, because after giving up root the process may no longer
        // change it. Real, effective and saved ids are all set, which leaves no way back to root.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0)
            ::_exit(2);
        int fd = connectLoopback(port);
        // Port 0 tells the parent that the connection failed; the parent checks for it before
        // calling accept.
        uint16_t own = fd >= 0 ? localPort(fd) : 0;
        (void)!::write(ready[1], &own, sizeof own);
        // Blocks until the parent writes its byte. Leaving earlier would close the socket, and its
        // row would lose its owner.
        char c;
        (void)!::read(done[0], &c, 1);
        ::_exit(0);
    }
    uint16_t clientPort = 0;
    // Waits for the child's report, so the connection exists before the parent looks at the table.
    ASSERT_EQ(::read(ready[0], &clientPort, sizeof clientPort), static_cast<ssize_t>(sizeof clientPort));
    ASSERT_NE(clientPort, 0);
    int server = ::accept(listener, nullptr, nullptr);
    EXPECT_EQ(platform::tcpOwnerUid(clientPort, port), 65534u);
    EXPECT_EQ(platform::serverEndOwnerUid(server), 65534u); // the far end's owner, whoever asks
    // The client belongs to 65534 and the test runs as root, so a valid connection with a known
    // owner must still be refused.
    EXPECT_FALSE(platform::isSameUserPeer(endOf(server, true), endOf(server, false)));
    (void)!::write(done[1], "x", 1);
    // Collects the child once it has been told to go, so that no zombie process is left behind.
    int status = 0;
    ::waitpid(pid, &status, 0);
    for (int fd : {server, listener, ready[0], ready[1], done[0], done[1]})
        ::close(fd);
}

} // namespace
