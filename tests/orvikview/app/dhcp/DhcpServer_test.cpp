/*
 * Runs DhcpServer end to end against a capturing console and UDP sockets on 127.0.0.1. The plain
 * tests hand the server invented cards and a system-picked or already taken port, and check the
 * text and state that start and stop leave behind. The loopback fixture instead lets the server
 * use its own card lookup, sends it datagrams built by Request, and reads fields of the reply at
 * fixed byte offsets. Console text and lease reports are shared with the server, so they sit
 * behind mutexes and are awaited through condition variables. Whatever the server's callbacks
 * refer to is declared before the server, so that it outlives it.
 */
#include <gtest/gtest.h>

#include "DhcpTestRequest.h"
#include "common/FileLogger.h"
#include "orvikview/app/dhcp/DhcpServer.h"
#include "tests/platform/LoopbackUdpPeer.h"
#include "tests/support/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

using namespace dhcptest;
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kLoopback = ip(127, 0, 0, 1);

// Everything the server prints, with a wait for a given text.
class Console
{
public:
    // The returned function keeps a pointer to this Console, so the Console must outlive any
    // server that was given the sink.
    DhcpServer::ConsoleSink sink()
    {
        return [this](int stream, const std::string& text) {
            // The lock lets the server print from one thread while a test reads or waits in
            // another.
            std::lock_guard<std::mutex> lock(m_mutex);
            (stream == 2 ? m_err : m_out) += text;
            m_changed.notify_all();
        };
    }
    bool waitFor(const std::string& text)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // The predicate is checked before sleeping, so text printed before the call counts too.
        // Nothing clears m_out, so text left by an earlier run on the same Console also matches.
        // Only stream 1 text is searched; the wait ends with false after five seconds.
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_out.find(text) != std::string::npos; });
    }
    std::string out()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The copy is made while the lock is held, so the caller can search it while the server
        // keeps printing.
        return m_out;
    }
    std::string err()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_err;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out;
    std::string m_err;
};

// A UDP socket on 127.0.0.1 in the client's place.
class Client : public LoopbackUdpPeer
{
public:
    void send(std::uint16_t port, const Request& r) { sendTo(port, r.bytes()); }

    // The next reply within five seconds; empty when none came.
    std::vector<std::uint8_t> reply() { return receive(5000); }
};

// A UDP port on 127.0.0.1 that is free right now.
std::uint16_t freePort()
{
    Client probe;
    // The port is read while probe still holds it; the probe is then destroyed, which leaves the
    // number for the server to bind.
    return probe.port();
}

// Cards the tests pretend the machine has.
DhcpServer::AdapterLookup fakeCards(std::map<std::uint32_t, std::optional<std::uint32_t>> cards)
{
    // The map is captured by value, because the lookup is called long after fakeCards has
    // returned.
    return [cards](std::uint32_t address) -> std::optional<platform::AdapterAddress> {
        auto it = cards.find(address);
        // An unknown address gives no card at all, which differs from a card whose mask is empty;
        // the server reports the two with different texts.
        if (it == cards.end())
            return std::nullopt;
        platform::AdapterAddress a;
        a.name = "fake0";
        a.index = 0;
        a.address = address;
        // The mask may be nullopt here and is passed on as it is, to stand for a card without one.
        a.mask = it->second;
        return a;
    };
}

// The options hold a sink bound to console, so console has to be declared before the server that
// uses them.
DhcpServer::Options quietOptions(Console& console)
{
    DhcpServer::Options o;
    o.bindAddress = "127.0.0.1";
    o.serverPort = 0; // the system picks: these tests never send to the server
    o.console = console.sink();
    o.hostName = [] { return std::string("velmora-test-host"); };
    return o;
}

} // namespace

TEST(DhcpServer, StartReportsTheConfigurationOrWhyThereIsNone)
{
    struct Case {
        const char* address;
        bool ok;
        std::string text;
    };
    const Case cases[] = {
        {"10.1.2.3", true, "dhcp server:10.1.2.3\nmask:255.0.0.0\nrange:10.1.2.2 - 10.1.2.252\n"},
        {"192.168.1.10", true, "dhcp server:192.168.1.10\nmask:255.255.255.0\nrange:192.168.1.2 - 192.168.1.252\n"},
        {"192.168.7.130", true,
         "dhcp server:192.168.7.130\nmask:255.255.255.128\nrange:192.168.7.129 - 192.168.7.254\n"},
        {"172.20.0.5", false, "mask invalid cast!!!"}, // mask with a hole
        {"172.21.0.5", false, "mask invalid cast!!!"}, // card without a mask
        {"10.9.9.9", false, "Unable to adjust subnet mask!!!"},
        {"no-dots", false, "Unable to adjust subnet mask!!!"},
        {"", false, "Unable to adjust subnet mask!!!"},
    };
    for (const Case& c : cases) {
        // A new Console for each case keeps one case's output from satisfying or spoiling the
        // check of the next.
        Console console;
        DhcpServer::Options o = quietOptions(console);
        o.adapterLookup = fakeCards({{ip(10, 1, 2, 3), ip(255, 0, 0, 0)},
                                     {ip(192, 168, 1, 10), ip(255, 255, 255, 0)},
                                     {ip(192, 168, 7, 130), ip(255, 255, 255, 128)},
                                     {ip(172, 20, 0, 5), ip(255, 0, 255, 0)},
                                     {ip(172, 21, 0, 5), std::nullopt}});
        DhcpServer server(o);
        const DhcpStartResult r = server.start(c.address);
        EXPECT_EQ(r.ok, c.ok) << c.address;
        EXPECT_EQ(r.text, c.text) << c.address;
        EXPECT_EQ(server.isRunning(), c.ok) << c.address;
        // This also runs after a failed start, so stop must accept a server that never ran.
        server.stop();
        EXPECT_FALSE(server.isRunning());
        if (c.ok) {
            EXPECT_TRUE(console.waitFor("Stopping server request handler.\r\n")) << c.address;
        } else {
            EXPECT_EQ(console.out(), "") << c.address; // configuration failures are not printed
        }
    }
}

TEST(DhcpServer, StartWhileRunningIsRefusedAndStopAllowsANewStart)
{
    Console console;
    DhcpServer::Options o = quietOptions(console);
    o.adapterLookup = fakeCards({{ip(10, 1, 2, 3), ip(255, 255, 255, 0)}});
    DhcpServer server(o);
    ASSERT_TRUE(server.start("10.1.2.3").ok);
    // The refused call must leave the first run untouched, which is why isRunning is checked again
    // after it.
    const DhcpStartResult again = server.start("10.1.2.3");
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.text, "dhcp server is already running\n");
    EXPECT_TRUE(server.isRunning());
    server.stop();
    server.stop(); // a second stop is harmless
    EXPECT_TRUE(server.start("10.1.2.3").ok);
    EXPECT_TRUE(server.isRunning());
    // The destructor stops a running server.
}

TEST(DhcpServer, ATakenPortIsReportedAndNothingRuns)
{
    Console console;
    // It has to stay alive past start, since the port is taken only as long as this socket is
    // open.
    Client holder; // holds the port, as another DHCP service would
    DhcpServer::Options o = quietOptions(console);
    o.serverPort = holder.port();
    o.adapterLookup = fakeCards({{ip(10, 1, 2, 3), ip(255, 255, 255, 0)}});
    DhcpServer server(o);
    const DhcpStartResult r = server.start("10.1.2.3");
    EXPECT_FALSE(r.ok);
    const std::string expected = "Unable to bind to server socket (port " + std::to_string(holder.port()) + ").";
    // rfind with position 0 finds the text only at the very beginning, so this is a prefix check.
    // What follows the prefix is left open except that it must mention "in use".
    EXPECT_EQ(r.text.rfind(expected, 0), 0u) << r.text;
    EXPECT_NE(r.text.find("in use"), std::string::npos) << r.text;
    EXPECT_FALSE(server.isRunning());
    // Unlike a configuration failure, a failed bind is also printed, with an error number in front
    // that the returned text does not have.
    EXPECT_EQ(console.out().rfind("ERROR 478: " + expected, 0), 0u) << console.out();
    server.stop();
}

// The real card list and sockets on loopback: the server answers a client the whole way.
class DhcpServerLoopback : public ::testing::Test
{
protected:
    DhcpServer::Options options()
    {
        DhcpServer::Options o;
        o.bindAddress = "127.0.0.1";
        // The port is fixed in advance because the client must know where to send.
        o.serverPort = m_serverPort;
        // Replies go to the port the test socket owns instead of the standard DHCP client port,
        // and the broadcast address is loopback too, so broadcast replies also reach that socket.
        o.clientPort = m_client.port();
        o.broadcastAddress = "127.0.0.1";
        o.console = m_console.sink();
        o.hostName = [] { return std::string("velmora-test-host"); };
        return o;
    }

    Request discover(std::uint8_t mac)
    {
        // Message type 1 is DHCPDISCOVER. Option 12 is the host name, which the server quotes in
        // its messages as "cam". The xid is derived from the MAC byte, so mac 3 gives 0x5003 and a
        // reply can be matched to its request.
        Request r(1);
        r.mac(mac).option(12, {'c', 'a', 'm'});
        r.xid = 0x5000u + mac;
        return r;
    }

    Request select(std::uint8_t mac, std::uint32_t address)
    {
        // Message type 3 is DHCPREQUEST. Option 50 names the wanted address and option 54 the
        // server that offered it, as a client does when it accepts an offer.
        Request r(3);
        r.mac(mac).address(50, address).address(54, kLoopback).option(12, {'c', 'a', 'm'});
        r.xid = 0x6000u + mac;
        return r;
    }

    Console m_console;
    Client m_client;
    // Members are initialised in declaration order: m_client already holds its own port here, so
    // freePort cannot return that same number.
    std::uint16_t m_serverPort = freePort();
};

TEST_F(DhcpServerLoopback, OffersAcknowledgesAndReportsTheLease)
{
    // The process id keeps test processes running at the same time out of each other's log folder.
    fs::path logDir = fs::path(VELMORA_BINARY_DIR) / "test-logs" / ("dhcp-" + std::to_string(::getpid()));
    fs::remove_all(logDir);
    FileLogger logger(logDir.string());
    ASSERT_TRUE(logger.open("Dornak.Log"));
    logger.setConsole(false);

    // The callback captures these three by reference, so they come before the server and are
    // destroyed after it.
    std::mutex mutex;
    std::condition_variable reported;
    std::vector<std::string> leases;
    DhcpServer server(options());
    server.setLogger(&logger);
    server.setCallback([&](const std::string& address) {
        std::lock_guard<std::mutex> lock(mutex);
        leases.push_back(address);
        reported.notify_all();
    });
    const DhcpStartResult r = server.start("127.0.0.1");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "dhcp server:127.0.0.1\nmask:255.0.0.0\nrange:127.0.0.2 - 127.0.0.252\n");

    m_client.send(m_serverPort, discover(1));
    const std::vector<std::uint8_t> offer = m_client.reply();
    // The options start at byte 240, after the fixed fields and the cookie. Option 53 comes first,
    // with its code at 240, its length at 241 and its value at 242, where 2 means offer, 5
    // acknowledge and 6 deny. The subnet mask value is at 251 and the server address at 257. Byte
    // 4 starts the xid, byte 16 the address given to the client.
    ASSERT_EQ(offer.size(), 262u);
    EXPECT_EQ(offer[242], 2);
    EXPECT_EQ(get32(&offer[4]), 0x5001u);
    EXPECT_EQ(get32(&offer[16]), ip(127, 0, 0, 2));
    EXPECT_EQ(get32(&offer[251]), ip(255, 0, 0, 0));
    EXPECT_EQ(get32(&offer[257]), kLoopback);

    m_client.send(m_serverPort, select(1, ip(127, 0, 0, 2)));
    const std::vector<std::uint8_t> ack = m_client.reply();
    ASSERT_EQ(ack.size(), 262u);
    EXPECT_EQ(ack[242], 5);
    EXPECT_EQ(get32(&ack[12]), ip(127, 0, 0, 2));
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The report may come after the acknowledgement has already arrived, so it is awaited
        // instead of read at once.
        ASSERT_TRUE(reported.wait_for(lock, std::chrono::seconds(5), [&] { return !leases.empty(); }));
        EXPECT_EQ(leases, std::vector<std::string>{"127.0.0.2"});
    }

    // A client this run never offered anything is denied.
    m_client.send(m_serverPort, select(2, ip(127, 0, 0, 9)));
    const std::vector<std::uint8_t> nak = m_client.reply();
    ASSERT_EQ(nak.size(), 262u);
    EXPECT_EQ(nak[242], 6);

    // Garbage does not disturb the server: the next request is still answered.
    Request junk(1);
    // Without the cookie this is not a DHCP message. It keeps the default xid 0x11223344, so a
    // reply to it would be caught by the 0x5003 check below.
    junk.cookie = false;
    m_client.send(m_serverPort, junk);
    m_client.send(m_serverPort, discover(3));
    const std::vector<std::uint8_t> offer3 = m_client.reply();
    ASSERT_EQ(offer3.size(), 262u);
    EXPECT_EQ(get32(&offer3[4]), 0x5003u);
    // The pool moved on by one only: .2 went to the first client, and the denied request for .9
    // used up nothing.
    EXPECT_EQ(get32(&offer3[16]), ip(127, 0, 0, 3));

    // Stopping first puts the closing line into the console text, which is then read without
    // waiting.
    server.stop();
    EXPECT_FALSE(server.isRunning());
    const std::string out = m_console.out();
    EXPECT_NE(out.find("\r\nServer is running...  (Press Ctrl+C to shutdown.)\r\n\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Offering client \"cam\" IP address 127.0.0.2\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Denying client \"cam\" unoffered IP address.\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Stopping server request handler.\r\n"), std::string::npos) << out;
    EXPECT_EQ(m_console.err(), "127.0.0.1 - Mask:255.0.0.0 - DHCP Range:[127.0.0.2-127.0.0.252]\n");

    const std::string logText = fakes::readFile(logger.filePath());
    EXPECT_NE(logText.find("[INFO]"), std::string::npos);
    // In the log file the line ends in a plain newline, where the console text has a carriage
    // return as well.
    EXPECT_NE(logText.find("Offering client \"cam\" IP address 127.0.0.2\n"), std::string::npos) << logText;
    fs::remove_all(logDir);
}

TEST_F(DhcpServerLoopback, ANewRunForgetsLeasesButContinuesAfterTheLastOffer)
{
    DhcpServer server(options());
    ASSERT_TRUE(server.start("127.0.0.1").ok);
    m_client.send(m_serverPort, discover(1));
    ASSERT_EQ(get32(&m_client.reply()[16]), ip(127, 0, 0, 2));
    server.stop();

    ASSERT_TRUE(server.start("127.0.0.1").ok);
    // The old lease is gone with its run: the request is denied, and a new offer goes on from .2.
    m_client.send(m_serverPort, select(1, ip(127, 0, 0, 2)));
    EXPECT_EQ(m_client.reply()[242], 6);
    m_client.send(m_serverPort, discover(1));
    EXPECT_EQ(get32(&m_client.reply()[16]), ip(127, 0, 0, 3));
}

TEST_F(DhcpServerLoopback, AFailingLeaseReportIsLoggedAndTheDefaultOnePrints)
{
    DhcpServer server(options());
    server.setCallback([](const std::string&) { throw std::runtime_error("report broke"); });
    ASSERT_TRUE(server.start("127.0.0.1").ok);
    m_client.send(m_serverPort, discover(1));
    ASSERT_EQ(m_client.reply().size(), 262u);
    // A throwing report is logged and the server goes on serving.
    m_client.send(m_serverPort, select(1, ip(127, 0, 0, 2)));
    // The acknowledgement arrives although the report throws, so a client's lease does not depend
    // on the callback.
    ASSERT_EQ(m_client.reply()[242], 5);
    EXPECT_TRUE(m_console.waitFor("Lease report failed: report broke\r\n"));
    server.stop();

    server.setCallback(nullptr); // back to the printer
    ASSERT_TRUE(server.start("127.0.0.1").ok);
    m_client.send(m_serverPort, discover(1));
    ASSERT_EQ(m_client.reply().size(), 262u);
    // The second run offers .3, not .2, because the offer position survives a stop; the client has
    // to ask for exactly that address.
    m_client.send(m_serverPort, select(1, ip(127, 0, 0, 3)));
    ASSERT_EQ(m_client.reply()[242], 5);
    EXPECT_TRUE(m_console.waitFor("new connnect:127.0.0.3\n"));
}
