// Backend server links on loopback: listening, several backends, stream cutting and recovery,
// the same-user check and message order under a nested event loop.
#include "tests/orvikview/RtSvrFixture.h"
#include "tests/support/ForeignUidClient.h"
#include "tests/support/TempFolder.h"

#include <QEventLoop>
#include <QSignalSpy>

#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Tests the path from socket to signal: who may connect, how bytes are cut into messages, and in
// which order those messages are handled. Fake backends write raw bytes, the server reads them in
// the test's own event loop, and the results show up in m_signals, the getters and the log. That
// loop has to run between a write and its check, which settle, sendAndSettle and waitFor take care
// of. Some tests connect their own slots to record the order across different signals or to run a
// nested loop inside a handler.
const std::string kA = "Speaker/TQ61W/10.0.0.5";
const std::string kB = "Speaker/TQ508RW/10.0.0.6";

// Tells whether a TCP connection to the address is accepted. The kernel completes the handshake
// for a listening socket by itself, so the blocking connect works although the server's event loop
// is not running meanwhile.
bool canConnect(const char* address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &sa.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    ::close(fd);
    return ok;
}

TEST_F(RtSvrTest, ListensOnLoopbackOnlyAndReportsAPortInUse)
{
    const uint16_t port = m_svr->serverPort();
    EXPECT_TRUE(canConnect("127.0.0.1", port));
    EXPECT_FALSE(canConnect("127.0.0.2", port)); // bound to 127.0.0.1, not to every address
    EXPECT_TRUE(logHas("start rt succ..."));

    QTemporaryDir dir;
    rtSvr second(port, dir.path().toStdString());
    // Attached before start because the error signal is raised inside start. No event loop runs
    // between the call and the check.
    SignalLog events;
    events.attach(second);
    second.start();
    ASSERT_EQ(events.size(), 1u);
    // Only the start of the line is compared, since the rest is the reason and may differ between
    // systems.
    EXPECT_EQ(events.lines()[0].rfind("startError ", 0), 0u) << events.lines()[0];
    // A server that failed to listen gives port 0, not the port it was asked to use.
    EXPECT_EQ(second.serverPort(), 0);
    EXPECT_NE(fakes::readFile(second.logger().filePath()).find("start rt failed. "), std::string::npos);
}

TEST_F(RtSvrTest, TwoBackendsAtOnceKeepTheirOwnDevices)
{
    fakes::FakeBackend& tq61 = connectBackend("Speaker", "TQ61W");
    fakes::FakeBackend& tq508 = connectBackend("Speaker", "TQ508RW");
    m_signals.clear();
    ASSERT_TRUE(tq61.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "Left")));
    ASSERT_TRUE(tq508.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ508RW", "10.0.0.6", "Sub")));
    ASSERT_TRUE(tq61.sendRaw(rtmsg::buildVoltage(RtHeader(kA), {{false, 10, 0, 0}})));
    ASSERT_TRUE(tq508.sendRaw(rtmsg::buildVoltage(RtHeader(kB), {{true, 20, 1, 1}})));
    // Four signals are a header and a meter from each backend. The two links may be served in
    // either order, so the test waits for the count and does not compare a sequence.
    waitFor([&] { return m_signals.size() == 4; }, "reports of both");
    EXPECT_EQ(m_svr->devices().size(), 2u);

    m_svr->setMute(RtHeader(kA, 0, true, 1), true);
    m_svr->setMute(RtHeader(kB, 1, false, 1), true);
    waitFor([&] { return tq61.receivedCount() == 1 && tq508.receivedCount() == 1; }, "one command each");
    // With one command each, the address shows that it went to the backend that had reported the
    // device and not to the other one.
    EXPECT_EQ(tq61.received()[0].header.composeAddr, kA);
    EXPECT_EQ(tq508.received()[0].header.composeAddr, kB);
}

TEST_F(RtSvrTest, MessagesSplitOverManyReadsAreHandledOnceComplete)
{
    fakes::FakeBackend& b = connectBackend();
    m_signals.clear();
    // The names hold braces on purpose. A cutter that counts braces without minding quoted strings
    // would end the message inside "L}{eft" or "A}".
    const std::string text =
        rtmsg::buildPhyHeader(RtHeader(kA), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "L}{eft")) +
        rtmsg::buildVoltage(RtHeader(kA), {{false, 200, 1, 0}, {true, 15, 0, 1}}) +
        rtmsg::buildPresetList(RtHeader(kA), {"A}", "{B"});
    int reads = 0;
    // The server must read each piece of three bytes before the next is sent. Without settle in
    // the callback, TCP could join the pieces and the test would no longer split anything.
    ASSERT_TRUE(b.sendInChunks(text, 3, [&] {
        settle(b);
        ++reads;
    }));
    settle(b);
    // Makes sure the text really arrived in many pieces, more than a hundred here.
    EXPECT_GT(reads, 100);
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"phy " + kA + " L}{eft", "voltage " + kA + " 1 1 0 200",
                                                           "voltage " + kA + " 0 0 1 15"}));
    // The preset list raises no signal, so its arrival is checked through the getter.
    EXPECT_EQ(m_svr->getPresetList(kA), (std::vector<std::string>{"A}", "{B"}));

    // One byte per read.
    m_signals.clear();
    ASSERT_TRUE(b.sendInChunks(rtmsg::buildFileImportSucc(RtHeader(kA)), 1, [&] { settle(b); }));
    settle(b);
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"importSucc " + kA}));
}

TEST_F(RtSvrTest, GarbageBeforeAndBetweenMessagesIsSkipped)
{
    fakes::FakeBackend& b = connectBackend();
    m_signals.clear();
    sendAndSettle(b, "\r\n junk ]]" + rtmsg::buildFileImportSucc(RtHeader(kA)) + "\n" +
                         rtmsg::buildPresetInvokeSucc(RtHeader(kA)));
    // Garbage arriving on its own, then the message in a later read.
    sendAndSettle(b, "xyz");
    // "xyz" was read on its own and may still wait in the buffer. It must not spoil the message
    // that now follows it.
    sendAndSettle(b, rtmsg::buildHeartBeatTimeout(RtHeader(kA)));
    // The heartbeat line has the address twice: no device was reported in this test, so the
    // address takes the place of the name.
    EXPECT_EQ(m_signals.lines(),
              (std::vector<std::string>{"importSucc " + kA, "invokeSucc " + kA, "heartbeat " + kA + " " + kA}));
    EXPECT_TRUE(logHas("header error"));
}

TEST_F(RtSvrTest, AnUnfinishedMessagePastTheBufferCapIsDropped)
{
    fakes::FakeBackend& b = connectBackend();
    m_signals.clear();
    // The header is complete and valid, but the string in "pad" is never closed and no brace
    // follows, so the message can never be finished.
    std::string huge = R"({"sf":"0+43","dv":")" + kA + R"(+255","ch":"0+0","pad":")";
    // 1024 bytes more than the cap make sure the limit is passed, whatever the length of the
    // header in front.
    huge.append(rtmsg::LinkReceiver::kDefaultCap + 1024, 'x');
    ASSERT_TRUE(b.sendInChunks(huge, 1 << 16, [&] { settle(b); }));
    settle(b);
    // If the unfinished text were still held, this message would be joined to it. Its signal shows
    // that the receiver starts afresh after the drop, and that rests of the x's are skipped.
    sendAndSettle(b, rtmsg::buildFileImportSucc(RtHeader(kA)));
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"importSucc " + kA}));
    EXPECT_TRUE(logHas("receive buffer over"));
}

TEST_F(RtSvrTest, NewerMessagesWaitWhileAHandlerRunsANestedLoop)
{
    fakes::FakeBackend& b = connectBackend();
    fakes::FakeBackend& other = connectBackend("Speaker", "TQ508RW");
    m_signals.clear();
    std::vector<std::string> order;
    bool ranNested = false;
    // Runs inside the server's own handling of the first message, while the import from the same
    // write still waits behind it.
    QObject::connect(m_svr.get(), &rtSvr::onsigPresetInvokeSucc, [&](std::string) {
        order.push_back("dialog opened");
        // What a modal dialog does: newer bytes of both links arrive and are read while it runs.
        EXPECT_TRUE(other.sendRaw(rtmsg::buildVoltage(RtHeader(kB), {{false, 1, 0, 0}})));
        EXPECT_TRUE(b.sendRaw(rtmsg::buildVoltage(RtHeader(kA), {{false, 2, 0, 0}})));
        QEventLoop loop;
        QTimer poll;
        // That the peers have read everything is not announced by a signal, so a timer asks every
        // millisecond and ends the nested loop. By then the new meters are read, yet they must not
        // have been handled.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (other.peerHasReadAll() && b.peerHasReadAll())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        ranNested = true;
        order.push_back("dialog closed");
    });
    QObject::connect(m_svr.get(), &rtSvr::onsigVoltage,
                     [&](std::string a, bool, int, bool, uint8_t) { order.push_back("meter " + a); });
    QObject::connect(m_svr.get(), &rtSvr::onsigFileImportSucc, [&](std::string) { order.push_back("import"); });

    ASSERT_TRUE(b.sendRaw(rtmsg::buildPresetInvokeSucc(RtHeader(kA)) + rtmsg::buildFileImportSucc(RtHeader(kA))));
    waitFor([&] { return order.size() == 5; }, "all handled");
    EXPECT_TRUE(ranNested);
    // Nothing may stand between "dialog opened" and "dialog closed". After that the import
    // follows, since it arrived first, and then the two meters in the order they were sent.
    EXPECT_EQ(order,
              (std::vector<std::string>{"dialog opened", "dialog closed", "import", "meter " + kB, "meter " + kA}));
}

TEST_F(RtSvrTest, ClosedClientOfAnotherUserOnTheServersOwnPortIsRefused)
{
    if (!fakes::ForeignUidClient::canRun())
        GTEST_SKIP() << "not running as root: no client can be started under another uid here";
    // Another user's client binds another loopback address with the server's own port as its
    // source port, writes what a backend would and closes at once: its socket is orphaned before
    // the server looks, and the server's own accepted socket has the same two ports.
    const uint16_t port = m_svr->serverPort();
    // A bind, a key and a device header: if any of these bytes were handled, a signal, a device or
    // a log line would show it below.
    const std::string bytes =
        rtmsg::buildBindCfgs(RtHeader(), "Speaker", "Intruder") + rtmsg::buildSupportNetKey(RtHeader(), {"TQ61W"}) +
        rtmsg::buildPhyHeader(RtHeader(kA), fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "Fake"));
    fakes::ForeignUidClient::Source from;
    from.address = "127.0.0.2";
    from.port = port;
    from.closeAfter = true;
    fakes::ForeignUidClient client;
    ASSERT_TRUE(client.start(port, 65534, bytes, std::chrono::milliseconds(5000), from));
    // The server runs no event until the client has written and closed.
    ASSERT_EQ(client.wait(), fakes::ForeignUidClient::Outcome::ClosedByServer) << "the client could not connect";
    // The case depends on both ends having the same port number, so the test stops if the client
    // got a different source port.
    ASSERT_EQ(client.localPort(), port);

    waitFor([&] { return logHas("client=" + std::to_string(port) + " refused"); }, "the link refused");
    // Gives a message that might still be queued the chance to be handled before the test says
    // that nothing came through.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(m_signals.lines().empty());
    EXPECT_TRUE(m_svr->devices().empty());
    EXPECT_EQ(m_svr->linkCount(), 0u);
    // A refused client never became a link, so its end must not be shown as a broken core.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_FALSE(logHas("bindCfgs=Speaker/Intruder"));
}

TEST_F(RtSvrTest, EveryNonMeterMessageOfAMixedBurstIsHandledInOrder)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left");
    m_signals.clear();
    std::vector<std::string> order;
    std::vector<int> levels;
    QObject::connect(m_svr.get(), &rtSvr::onsigFileImportSucc, [&](std::string a) { order.push_back(a); });
    QObject::connect(m_svr.get(), &rtSvr::onsigPresetInvokeSucc, [&](std::string a) { order.push_back("recall " + a); });
    // Keeps the levels of one channel only, output 3 of kA, which is the one the writer reports.
    QObject::connect(m_svr.get(), &rtSvr::onsigVoltage, [&](std::string a, bool in, int ch, bool, uint8_t v) {
        if (a == kA && !in && ch == 3)
            levels.push_back(v);
    });

    // One message per write, as sevra writes them, back to back: the link is read in batches
    // (on the frame timer once it is busy) and meters wait for the frame.
    constexpr int kRounds = 300;
    std::vector<std::string> sent;
    // Writes from a thread of its own so that the event loop here reads while more is still
    // coming. Sent from this thread, the burst would be over before the first read.
    std::thread writer([&] {
        for (int i = 0; i < kRounds; ++i) {
            // i % 250 stays between 0 and 249, so the 251 sent after the loop is unique and marks
            // the end of the burst.
            b.sendRaw(rtmsg::buildVoltage(RtHeader(kA), {{false, uint8_t(i % 250), 3, 1}}));
            // Each round has its own address, so a lost, doubled or swapped message shows in the
            // comparison. Rounds 0, 3, 6 and so on are recalls and the others imports, which
            // checks the order across two different signals.
            const std::string addr = "Speaker/TQ61W/10.0.1." + std::to_string(i);
            b.sendRaw(i % 3 == 0 ? rtmsg::buildPresetInvokeSucc(RtHeader(addr)) : rtmsg::buildFileImportSucc(RtHeader(addr)));
        }
        b.sendRaw(rtmsg::buildVoltage(RtHeader(kA), {{false, 251, 3, 1}}));
    });
    for (int i = 0; i < kRounds; ++i) {
        const std::string addr = "Speaker/TQ61W/10.0.1." + std::to_string(i);
        sent.push_back(i % 3 == 0 ? "recall " + addr : addr);
    }
    // The number of levels is not fixed, because several reports within one frame leave only the
    // newest. The test therefore waits for the last value and not for a count.
    waitFor([&] { return order.size() == sent.size() && !levels.empty() && levels.back() == 251; }, "the burst handled",
            20000);
    writer.join();
    EXPECT_EQ(order, sent);
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back(), 251) << "the newest level last";

    // Quiet again, a lone message is handled without waiting for more traffic.
    order.clear();
    sendAndSettle(b, rtmsg::buildFileImportSucc(RtHeader(kA)));
    waitFor([&] { return order.size() == 1; }, "a lone message after the burst");
}

TEST_F(RtSvrTest, ClientOfAnotherUserIsRefused)
{
    if (!fakes::ForeignUidClient::canRun())
        GTEST_SKIP() << "not running as root: no client can be started under another uid here";
    fakes::ForeignUidClient client;
    ASSERT_TRUE(client.start(m_svr->serverPort(), 65534, rtmsg::buildBindCfgs(RtHeader(), "Speaker", "Intruder"),
                             std::chrono::milliseconds(5000)));
    // Here the server has to run while the client is still connected, so the client is polled from
    // within waitFor. The test above blocks in wait instead, to keep the server idle.
    waitFor([&] { return client.poll() != fakes::ForeignUidClient::Outcome::Running; }, "foreign client ends");
    EXPECT_EQ(client.poll(), fakes::ForeignUidClient::Outcome::ClosedByServer);
    // The log line names the client by its local port, so the search below needs a real one.
    ASSERT_NE(client.localPort(), 0);
    EXPECT_TRUE(logHas("client=" + std::to_string(client.localPort()) + " refused"));
    EXPECT_TRUE(m_signals.lines().empty());
    EXPECT_TRUE(m_boxes.empty());

    // A backend of our own user is still served, and useIp reaches only it.
    fakes::FakeBackend& own = connectBackend();
    m_svr->useIp("192.168.0.9");
    waitFor([&] { return own.receivedCount() == 1; }, "useIp at our backend");
    // The only announcement is that of our own backend. A "cfgs Speaker/Intruder" line would mean
    // that the foreign client's bytes had been handled.
    EXPECT_EQ(m_signals.lines(), (std::vector<std::string>{"cfgs Speaker/TQ61W"}));
}

} // namespace
