// Backend link client against a fake GUI server on loopback.
#include "backends/qimo/RTPort.h"

#include "backends/qimo/SessionOwner.h"
#include "tests/qimo/RecordingPacer.h"
#include "tests/support/FakeGuiServer.h"
#include "tests/support/PollUntil.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using fakes::FakeGuiServer;
using fakes::pollUntil;
using nlohmann::json;

namespace {

// Writes down every handler call; the test reads it under the lock.
class RecordingPort final : public RTPort
{
public:
    // The pacer stays null unless a test wants to move the clock itself, as the hold-off test does
    // with a RecordingPacer.
    RecordingPort(const qimo::LinkEndpoint& endpoint, PortManager& ports, const std::string& folder,
                  std::shared_ptr<qimo::Pacer> pacer = nullptr)
        : RTPort("Link.Log", endpoint, ports, folder, std::move(pacer))
    {
    }
    void onConnectted() override { note("connected", json()); }
    // The call is written down before stop(), so a test polling for "disconnected" finds it
    // whatever stop() goes on to do.
    void onDisConnectted() override
    {
        note("disconnected", json());
        stop();
    }
    void onReadUseIp(const json& m) override { note("UseIp", m); }
    void onReadMute(const json& m) override { note("Mute", m); }
    void onReadPeq(const json& m) override { note("Peq", m); }
    void onReadGain(const json& m) override { note("Gain", m); }
    // Runs on until the owner has begun to shut the port down, then still uses the object.
    void onReadLed(const json& m) override
    {
        // This first note is the signal the test waits for before it resets the owner; it has to
        // come before the wait below.
        note("Led", m);
        // The result is ignored, so the handler goes on even when the wait runs out and cannot
        // hang the test run.
        pollUntil([&] { return !isLinkActive(); });
        // The pause widens the gap between shutdown and the last use of the object, so that an
        // owner that does not wait would be caught.
        std::this_thread::sleep_for(20ms);
        note("Led done", m);
        // Set last, after every other use of the members: a true flag means the handler no longer
        // needs the object.
        if (m_ledFinished)
            m_ledFinished->store(true);
    }
    // The flag belongs to the test and must outlive the port. The pointer itself is plain, not
    // atomic, so set it before the message that starts the handler is sent.
    void watchLed(std::atomic<bool>* finished) { m_ledFinished = finished; }
    void onReadComp(const json& m) override
    {
        // A reader that meets a member of the wrong type throws; only this message is lost.
        note("Comp", m);
        (void)m.at("dt").get<std::string>();
    }

    // Returns a copy made under the lock, so the caller can walk it while handlers go on adding
    // calls.
    std::vector<std::string> names()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        std::vector<std::string> out;
        for (const auto& c : m_calls)
            out.push_back(c.first);
        return out;
    }
    std::vector<std::pair<std::string, json>> calls()
    {
        std::lock_guard<std::mutex> l(m_mutex);
        return m_calls;
    }
    // Takes the lock through names(), so it must not be called with m_mutex held: a std::mutex
    // cannot be locked twice by one thread.
    std::size_t count(const std::string& name)
    {
        const auto n = names();
        return static_cast<std::size_t>(std::count(n.begin(), n.end(), name));
    }

private:
    void note(const std::string& name, const json& m)
    {
        std::lock_guard<std::mutex> l(m_mutex);
        m_calls.emplace_back(name, m);
    }

    // Guards m_calls, which handlers fill while the test reads it.
    std::mutex m_mutex;
    std::vector<std::pair<std::string, json>> m_calls;
    std::atomic<bool>* m_ledFinished = nullptr;
};

using PortOwner = qimo::SessionOwner<RecordingPort>;

// Builds one message as text. The code number follows the plus sign in "sf", and extra is spliced
// in as it stands, so it must end with its own comma: header(3, "\"st\":2,") gives
// {"ch":"1+0","st":2,"dv":"ty1/ty2/1234+255","sf":"0+3"}.
std::string header(int fid, const std::string& extra = "")
{
    return std::string("{\"ch\":\"1+0\",") + extra + "\"dv\":\"ty1/ty2/1234+255\",\"sf\":\"0+" + std::to_string(fid) +
           "\"}";
}

class RTPortTest : public testing::Test
{
protected:
    // The server is only bound here, not listening, because some tests need attempts to be refused
    // first. The endpoint takes the server's own port, so no test relies on a fixed number.
    void SetUp() override
    {
        ASSERT_FALSE(m_temp.path().empty());
        m_dir = m_temp.path();
        ASSERT_TRUE(m_server.isBound());
        m_endpoint.port = m_server.port();
    }
    // The port goes first, while the manager, the server and the log folder it was built with
    // still exist.
    void TearDown() override { m_port.reset(); }

    // Builds the port and lets it connect to a listening server.
    void connect()
    {
        // Listening comes before start(), so that the first attempt is not refused.
        ASSERT_TRUE(m_server.listen());
        m_port = PortOwner::make(m_endpoint, m_ports, logFolder());
        m_port->start();
        ASSERT_TRUE(m_server.acceptClient(5s));
        // Waiting here makes "connected" the first recorded call, and later tests count on it: two
        // messages after connect() make three names.
        ASSERT_TRUE(pollUntil([&] { return m_port->count("connected") == 1; }));
    }

    std::string logFolder() const { return (m_dir / "logs").string(); }
    std::string logText() const { return fakes::readFile(m_port->logger().filePath()); }
    // Polls, because the line may be written some time after the action that causes it. It reads
    // the log of m_port, so m_port must be set.
    bool logHas(const std::string& text)
    {
        return pollUntil([&] { return logText().find(text) != std::string::npos; });
    }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the server,
    // the manager and the port. Keep m_port last.
    fakes::TempFolder m_temp{"rtport"};
    fs::path m_dir;
    FakeGuiServer m_server;
    qimo::LinkEndpoint m_endpoint;
    PortManager m_ports;
    PortOwner m_port;
};

} // namespace

TEST_F(RTPortTest, ConnectsOnlyAfterStartAndRetriesUntilTheGuiListens)
{
    m_port = PortOwner::make(m_endpoint, m_ports, logFolder());
    // The link's port exists as soon as the object is built; start() is what makes it connect.
    ASSERT_TRUE(m_port->linkPort());
    EXPECT_TRUE(m_server.listen());
    // Without start() nothing is queued, however long the server waits.
    EXPECT_FALSE(m_server.acceptClient(200ms));
    m_server.stopListening();

    FakeGuiServer later; // bound, not listening yet
    m_endpoint.port = later.port();
    auto port = PortOwner::make(m_endpoint, m_ports, logFolder());
    port->start();
    // The second start() must not bring a second link or a second call; the count at the end of
    // the test stays at one.
    port->start();
    // logHas() looks in the log of m_port; both ports are given the same log name and folder.
    // Waiting for this line before listening makes sure that at least one attempt was refused.
    EXPECT_TRUE(logHas("RT connect failed.Connection refused"));
    ASSERT_TRUE(later.listen());
    ASSERT_TRUE(later.acceptClient(5s));
    ASSERT_TRUE(pollUntil([&] { return port->count("connected") == 1; }));
    // One failure line for the whole refused stretch, however many attempts it took.
    const std::string log = fakes::readFile(port->logger().filePath());
    // Each search starts one character after the last hit, so every failure line is counted once.
    std::size_t lines = 0;
    for (auto at = log.find("RT connect failed."); at != std::string::npos; at = log.find("RT connect failed.", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
    EXPECT_EQ(port->count("connected"), 1u);
}

TEST_F(RTPortTest, HandlersWaitUntilTheServerHasAcceptedTheLink)
{
    ASSERT_TRUE(m_server.listen());
    m_port = PortOwner::make(m_endpoint, m_ports, logFolder());
    m_port->start();
    // The kernel completes the handshake at once, but nobody owns the server's end yet.
    EXPECT_FALSE(pollUntil([&] { return m_port->count("connected") > 0; }, 200ms));
    ASSERT_TRUE(m_server.acceptClient(5s));
    ASSERT_TRUE(pollUntil([&] { return m_port->count("connected") == 1; }));
    EXPECT_TRUE(m_port->isLinkActive());
}

TEST_F(RTPortTest, ServerOfAnotherUserIsRefused)
{
    // Switching to another user id takes root rights.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a server as another user";
    // The pipe brings the child's port number to the parent. The child writes it only after
    // listen() has succeeded, so a finished read also means the server is ready.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The group is changed before the user, since the right to change it goes with root. The child
    // leaves through _exit(), which runs none of the test program's exit handlers.
    if (child == 0) {
        // A listener owned by "nobody" that accepts one link and holds it until it closes.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int l = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof sa;
        // The port in sa is zero, so the kernel picks a free one; getsockname() then writes the
        // chosen number back into sa.
        if (::bind(l, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(l, 4) != 0 ||
            ::getsockname(l, reinterpret_cast<sockaddr*>(&sa), &len) != 0)
            ::_exit(3);
        const uint16_t port = ntohs(sa.sin_port);
        if (::write(pipeFds[1], &port, sizeof port) != sizeof port)
            ::_exit(4);
        const int c = ::accept(l, nullptr, nullptr);
        char b[256];
        // read() returns 0 once the backend closes its end, which lets the child finish by itself.
        while (c >= 0 && ::read(c, b, sizeof b) > 0) {
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    uint16_t port = 0;
    // The parent's own write end is closed by now, so a child that ended early gives end of file
    // here and not an endless wait.
    ASSERT_EQ(::read(pipeFds[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    ::close(pipeFds[0]);

    m_endpoint.port = port;
    m_port = PortOwner::make(m_endpoint, m_ports, logFolder());
    m_port->start();
    // The result is kept and asserted only after the child has been killed and reaped; an
    // assertion at this point would return and leave the child behind.
    const bool dropped = pollUntil([&] { return m_port->count("disconnected") == 1; });
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(dropped);
    // A refused server is reported by the disconnect call alone; the connect handler never runs
    // for it.
    EXPECT_EQ(m_port->count("connected"), 0u);
    EXPECT_TRUE(logHas("RT peer check failed. the server on port " + std::to_string(port) + " runs as another user"));
    m_port->send(header(39), 0);
    EXPECT_FALSE(m_port->isLinkActive());
}

TEST_F(RTPortTest, SendWritesMessagesInCallOrder)
{
    connect();
    // The second argument differs between the two calls, yet the bytes must follow the order of
    // the calls.
    m_port->send(header(39), 1);
    m_port->send(header(3, "\"st\":2,"), 0);
    const std::string want = header(39) + header(3, "\"st\":2,");
    ASSERT_TRUE(m_server.waitMessages(2, 5s)) << m_server.received();
    // The comparison is byte for byte, so it also shows that nothing is put between two messages.
    EXPECT_EQ(m_server.received(), want);
    const auto messages = m_server.takeMessages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].at("st"), 2);
    // takeMessages() has emptied the buffer, so no stray bytes were left after the second message.
    EXPECT_TRUE(m_server.received().empty());
}

TEST_F(RTPortTest, CoalescedAndChunkedMessagesAreDispatchedInOrder)
{
    connect();
    // Two messages in one write, then one message cut in three pieces.
    ASSERT_TRUE(m_server.send(header(8) + header(11)));
    // Three names are "connected", "Mute" for code 8 and "Gain" for code 11. Waiting for them
    // keeps the first write apart from the chunks that follow.
    ASSERT_TRUE(pollUntil([&] { return m_port->names().size() == 3; }));
    const std::string peq = header(15, "\"dt\":\"1000.000000+3.000000+0.700000+1+2\",");
    // The pieces are characters 0 to 9, 10 to 29 and 30 to the end. The closing brace is in the
    // last one, so the first two must not cause a call.
    ASSERT_TRUE(m_server.send(peq.substr(0, 10)));
    ASSERT_TRUE(m_server.send(peq.substr(10, 20)));
    EXPECT_FALSE(pollUntil([&] { return m_port->count("Peq") > 0; }, 50ms));
    ASSERT_TRUE(m_server.send(peq.substr(30)));
    ASSERT_TRUE(pollUntil([&] { return m_port->count("Peq") == 1; }));
    const auto calls = m_port->calls();
    // Index 0 is "connected", so the three messages are at 1 to 3.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].first, "Mute");
    EXPECT_EQ(calls[2].first, "Gain");
    EXPECT_EQ(calls[3].first, "Peq");
    EXPECT_EQ(calls[3].second.at("dt"), "1000.000000+3.000000+0.700000+1+2");
}

TEST_F(RTPortTest, SyncPackDispatchesEachListedMessageBetweenItsLogLines)
{
    connect();
    // nlohmann::json turns a list of pairs that start with a string into an object, while the list
    // of five texts below becomes an array.
    json pack = {{"ch", "0+0"}, {"dv", "ty1/ty2/1234+255"}, {"sf", "0+62"}};
    // The third text carries two objects: only its first is dispatched.
    pack["list"] = {header(15), header(11), header(8) + header(44), "", "garbage"};
    ASSERT_TRUE(m_server.sendMessage(pack));
    // Of the five texts three lead to a call: 15 to Peq, 11 to Gain and 8 to Mute. Code 44 behind
    // the 8, the empty text and the garbage add nothing, so with "connected" there are four names.
    ASSERT_TRUE(pollUntil([&] { return m_port->names().size() == 4; }));
    EXPECT_EQ(m_port->names(), (std::vector<std::string>{"connected", "Peq", "Gain", "Mute"}));
    ASSERT_TRUE(logHas("<SYNC_PACK_END>"));
    const std::string log = logText();
    // A missing start line would give npos, the largest value, and fail this comparison too.
    EXPECT_LT(log.find("<SYNC_PACK>"), log.find("<SYNC_PACK_END>\n"));
}

TEST_F(RTPortTest, UnknownAndBackendOnlyCodesAreLoggedAndDropped)
{
    connect();
    // The valid message goes last as a marker: messages are handled in order, so once UseIp is
    // recorded the two refused codes have been dealt with.
    ASSERT_TRUE(m_server.send(header(7) + header(200) + header(1, "\"dt\":\"10.0.0.2\",")));
    ASSERT_TRUE(pollUntil([&] { return m_port->count("UseIp") == 1; }));
    EXPECT_TRUE(logHas("No fid=7 RT Probe"));
    EXPECT_TRUE(logHas("No fid=200 RT Probe"));
    EXPECT_EQ(m_port->names(), (std::vector<std::string>{"connected", "UseIp"}));
}

TEST_F(RTPortTest, BadMessagesCostThemselvesOnly)
{
    connect();
    // Here "sf" is a number where the other messages carry text, so this one reaches no handler.
    const std::string badHeader = "{\"sf\":5,\"dv\":\"a+1\",\"ch\":\"0+0\"}";
    // The header is good but "dt" is a number, so onReadComp() throws when it asks for a string.
    const std::string badPayload = header(20, "\"dt\":17,");
    ASSERT_TRUE(m_server.send(badHeader + badPayload + header(8)));
    ASSERT_TRUE(pollUntil([&] { return m_port->count("Mute") == 1; }));
    // "Comp" is listed because the handler records the call before it throws; the message with the
    // bad header leaves no trace here.
    EXPECT_EQ(m_port->names(), (std::vector<std::string>{"connected", "Comp", "Mute"}));
    EXPECT_TRUE(logHas("RT handler of fid=20 failed."));
}

TEST_F(RTPortTest, GarbageBeforeAMessageIsDroppedAndTheLinkGoesOn)
{
    connect();
    // The first garbage holds line ends and a closing brace with no opening one; the second,
    // further down, is plain letters. Both stand directly before a good message, which must
    // survive.
    ASSERT_TRUE(m_server.send("\r\n xx}" + header(8)));
    ASSERT_TRUE(pollUntil([&] { return m_port->count("Mute") == 1; }));
    EXPECT_TRUE(logHas("header error"));
    ASSERT_TRUE(m_server.send("noise" + header(11)));
    ASSERT_TRUE(pollUntil([&] { return m_port->count("Gain") == 1; }));
}

TEST_F(RTPortTest, DroppedLinkCallsOnDisConnecttedOnceAndSendsNothingMore)
{
    connect();
    // A message that arrives first proves that the link can write, so the silence checked at the
    // end means something.
    m_port->send("{}", 0);
    ASSERT_TRUE(m_server.waitReceivedAtLeast(2, 5s));
    m_server.clearReceived();
    // The GUI's side ends; what the backend would still write could be received here.
    m_server.closeSending();
    ASSERT_TRUE(pollUntil([&] { return m_port->count("disconnected") == 1; }));
    EXPECT_TRUE(logHas("[INFO]"));
    EXPECT_TRUE(logHas("RT link closed by the GUI.End of file"));
    // An orderly close is end of file and must not be logged as a read error.
    EXPECT_EQ(logText().find("RT read failed"), std::string::npos) << logText();
    EXPECT_FALSE(m_port->isLinkActive());
    m_port->send(header(39), 0);
    EXPECT_FALSE(m_server.waitReceivedAtLeast(1, 100ms)) << m_server.received();
    // Sending on the dead link must not report the disconnect a second time.
    EXPECT_EQ(m_port->count("disconnected"), 1u);
}

TEST_F(RTPortTest, DefaultHandlersPrintTheirOwnName)
{
    ASSERT_TRUE(m_server.listen());
    // A plain RTPort on the stack, without the recording subclass or an owner, so the base class
    // handlers run and the test closes the link itself.
    RTPort plain("Plain.Log", m_endpoint, m_ports, logFolder());
    plain.start();
    ASSERT_TRUE(m_server.acceptClient(5s));
    testing::internal::CaptureStdout();
    // The refused code behind the two commands marks in the log when both have been handled.
    ASSERT_TRUE(m_server.send(header(44) + header(61) + header(7)));
    // The result is kept so that the link is closed and the capture ended before any assertion can
    // return; otherwise stdout would stay captured.
    const bool handled = pollUntil(
        [&] { return fakes::readFile(plain.logger().filePath()).find("No fid=7 RT Probe") != std::string::npos; });
    plain.closeLink();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(handled);
    EXPECT_LT(out.find("RTPort::onReadLed\n"), out.find("RTPort::onReadDeviceSync\n")) << out;
    // The comparison above would also pass with this second name missing, since npos is larger
    // than any position, so its presence is checked separately.
    EXPECT_NE(out.find("RTPort::onReadDeviceSync\n"), std::string::npos) << out;
}

TEST_F(RTPortTest, WithoutALinkPortNothingIsEverQueued)
{
#ifdef VELMORA_SANITIZED
    GTEST_SKIP() << "the sanitizers' own checks need file descriptors, which this test uses up";
#endif
    ASSERT_TRUE(m_server.listen());
    // No descriptor left for the link's socket.
    const int lowest = ::open("/dev/null", O_RDONLY);
    // open() returns the lowest free descriptor, so every number below it is in use.
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    rlimit saved{};
    ::getrlimit(RLIMIT_NOFILE, &saved);
    rlimit none = saved;
    // The limit is one above the highest number allowed. If the lowest free descriptor is 7, a
    // limit of 7 permits 0 to 6, all taken, and the next open fails. Only the soft limit changes,
    // so it can be raised again.
    none.rlim_cur = static_cast<rlim_t>(lowest);
    // The capture needs a file of its own and so starts before the limit drops. A log file could
    // not be opened under the limit either, which is why the message is looked for on stdout.
    testing::internal::CaptureStdout();
    ::setrlimit(RLIMIT_NOFILE, &none);
    auto port = PortOwner::make(m_endpoint, m_ports, logFolder());
    ::setrlimit(RLIMIT_NOFILE, &saved);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(port->linkPort(), nullptr);
    EXPECT_NE(out.find("RT start failed.open: "), std::string::npos) << out;
    EXPECT_NE(out.find("Too many open files"), std::string::npos) << out;
    // Both calls must be harmless on an object without a link port.
    port->start();
    port->send(header(39), 0);
    EXPECT_FALSE(m_server.acceptClient(100ms));
    EXPECT_EQ(m_ports.portCount(), 0u);
}

TEST_F(RTPortTest, HoldOffRunsForItsLengthFromTheLastDeferral)
{
    m_port = PortOwner::make(m_endpoint, m_ports, logFolder());
    {
        // holdOffExpired() is called with pollMutex() held throughout these tests, and deferPoll()
        // with it released; the braces end the lock before the next deferral.
        std::lock_guard<std::mutex> l(m_port->pollMutex());
        EXPECT_FALSE(m_port->holdOffExpired()); // one second from construction
    }
    // A length of zero has passed at once, which also ends the first second early.
    m_port->deferPoll(0);
    {
        std::lock_guard<std::mutex> l(m_port->pollMutex());
        EXPECT_TRUE(m_port->holdOffExpired());
    }
    m_port->deferPoll(1000);
    std::lock_guard<std::mutex> l(m_port->pollMutex());
    EXPECT_FALSE(m_port->holdOffExpired());
}

TEST_F(RTPortTest, HoldOffEndsWhenItsLengthHasPassedOnThePacersClock)
{
    // This clock stands still until advance() is called, so the limits can be tested to the
    // microsecond without waiting.
    auto pacer = std::make_shared<RecordingPacer>();
    m_port = PortOwner::make(m_endpoint, m_ports, logFolder(), pacer);
    struct Step {
        const char* why;
        double deferMs; // below 0: no new deferral at this step
        std::chrono::microseconds advance;
        bool expired;
    };
    // The rows share one clock and build on each other. After 999999 us the first second still
    // runs, and 1 us more ends it, so the exact end counts as expired. The 1000 ms deferral is
    // replaced after 500 ms by one of 100 ms, which ends 600 ms after the longer one began.
    const Step steps[] = {
        {"the first second of the session", -1, 999999us, false},
        {"its end", -1, 1us, true},
        {"a switch edit's 100 ms", 100, 99999us, false},
        {"their end", -1, 1us, true},
        {"a whole scene's 2100 ms", 2100, 2099999us, false},
        {"their end", -1, 1us, true},
        {"a filter edit's 1000 ms", 1000, 500ms, false},
        {"a shorter deferral replaces it, counted from now", 100, 99999us, false},
        {"the shorter one's end", -1, 1us, true},
        {"no deferral at all", 0, 0us, true},
    };
    for (const auto& s : steps) {
        if (s.deferMs >= 0)
            m_port->deferPoll(s.deferMs);
        pacer->advance(s.advance);
        // Locked only after deferPoll() and released at the end of each round, before the next
        // deferral.
        std::lock_guard<std::mutex> l(m_port->pollMutex());
        EXPECT_EQ(m_port->holdOffExpired(), s.expired) << s.why;
    }
}

TEST_F(RTPortTest, ElapsedSecondsIsTheStopwatchReading)
{
    const qimo::Stopwatch w{1.0, qimo::Stopwatch::nowNs() - 3'000'000'000};
    // Started three seconds in the past; real time runs on, so only the lower bound is certain.
    EXPECT_GE(RTPort::elapsedSeconds(w), 3.0);
}

TEST_F(RTPortTest, FilesAreReplacedWholeAndShortReadsAreReported)
{
    m_port = PortOwner::make(m_endpoint, m_ports, logFolder());
    const std::string path = (m_dir / "unit.bin").string();
    // The length is given because a zero byte inside would end the text early: four escaped bytes,
    // the seven of " binary" and the literal's closing zero make 12.
    const std::string image("\x01\x00\xff\x7f binary", 12);

    EXPECT_TRUE(m_port->writeBinaryFile(path, image));
    std::string out;
    EXPECT_EQ(m_port->readBinaryFile(path, out, image.size()), static_cast<long long>(image.size()));
    EXPECT_EQ(out, image);

    // Asking for more than the file holds: the tail is zero and the count says how much was real.
    EXPECT_EQ(m_port->readBinaryFile(path, out, 20), 12);
    EXPECT_EQ(out, image + std::string(8, '\0'));

    // A missing file leaves out as it was.
    out = "kept";
    EXPECT_EQ(m_port->readBinaryFile((m_dir / "missing.bin").string(), out, 4), -1);
    EXPECT_EQ(out, "kept");

    // A write that fails part-way (here at a file-size limit) keeps the old file whole.
    EXPECT_TRUE(m_port->writeBinaryFile(path, "old image"));
    {
        // By default this signal ends the process; ignored, the write past the limit fails with an
        // error that the code can report.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &small);
        // 256 KiB against a limit of 64 KiB, so the write can start but not finish. The result is
        // checked only after the old limit is back.
        const bool written = m_port->writeBinaryFile(path, std::string(256 * 1024, 'n'));
        ::setrlimit(RLIMIT_FSIZE, &saved);
        EXPECT_FALSE(written);
    }
    EXPECT_EQ(m_port->readBinaryFile(path, out, 9), 9);
    EXPECT_EQ(out, "old image");
    // Nine bytes is the length of "old image": the failed write neither cut the old file nor added
    // to it.
    EXPECT_EQ(fs::file_size(path), 9u);
    EXPECT_FALSE(m_port->writeBinaryFile((m_dir / "no" / "such" / "f.bin").string(), "x"));
    // No temporary is left behind.
    std::size_t entries = 0;
    // Only regular files directly in the folder count, so the log folder is passed over.
    for (const auto& e : fs::directory_iterator(m_dir))
        entries += e.is_regular_file() && e.path().filename() != "unit.bin" ? 1 : 0;
    EXPECT_EQ(entries, 0u);
    EXPECT_TRUE(logHas("RT write file failed."));
}

TEST_F(RTPortTest, TheOwnerDestroysThePortOnlyAfterTheRunningHandlerIsDone)
{
    connect();
    std::atomic<bool> finished{false};
    m_port->watchLed(&finished);
    ASSERT_TRUE(m_server.send(header(44)));
    // The reset must not come before the handler has begun, or there would be nothing to wait for.
    ASSERT_TRUE(pollUntil([&] { return m_port->count("Led") == 1; }));
    // The handler is still running: the owner must wait for it before the object goes.
    m_port.reset();
    // The handler ends only after shutdown has begun or its own wait has run out, so a true flag
    // here shows that reset() waited for it.
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(m_port);
}
