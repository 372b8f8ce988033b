// The loopback transport under a fake unit that knows no TQ: its own ports, framing and answers.
#include "tests/support/LoopbackTransport.h"

#include "tests/support/SocketIo.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>

using fakes::LoopbackTransport;
using fakes::UnitRequest;
using fakes::UnitTransport;
namespace sockio = fakes::sockio;
using namespace std::chrono_literals;

namespace {

constexpr uint16_t kUdpPort = 10086;
constexpr uint16_t kTcpPort = 10087;

// Lines over TCP, as a protocol of another family might frame them.
LoopbackTransport::TcpFraming lines()
{
    LoopbackTransport::TcpFraming f;
    f.next = [](std::string& buffer) -> std::optional<std::string> {
        const auto end = buffer.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        return line;
    };
    f.frame = [](const std::string& text) { return text + "\n"; };
    return f;
}

// The unit: the first word is the ops; "ignore" is not served; the answer echoes the bytes.
LoopbackTransport::Handler echo()
{
    LoopbackTransport::Handler h;
    h.accept = [](UnitRequest& r) {
        r.ops = r.bytes.substr(0, r.bytes.find(' '));
        return r.ops != "ignore";
    };
    h.answer = [](const UnitRequest& r) { return std::vector<std::string>{"echo " + r.bytes}; };
    return h;
}

// What arrives on fd within the window (one read per datagram or stream chunk, joined).
std::string receive(int fd, std::chrono::milliseconds window)
{
    std::string got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, static_cast<int>(window.count())) > 0) {
        if (sockio::readSome(fd, got) != sockio::Read::Data)
            break;
        window = 50ms;
    }
    return got;
}

} // namespace

TEST(LoopbackTransport, AnswersUdpAndFramedTcpThroughItsHandlerAndRecordsBoth)
{
    LoopbackTransport::Options o;
    o.udpPorts = {kUdpPort};
    o.tcpPorts = {kTcpPort};
    o.framing = lines();
    LoopbackTransport unit(o);
    unit.start(echo());

    const int udp = sockio::bindUdp("127.0.0.1", 0);
    ASSERT_GE(udp, 0);
    sockaddr_in to{};
    ASSERT_TRUE(sockio::makeAddr(unit.ip(), kUdpPort, to));
    for (const std::string text : {"ignore me", "hello there"})
        ::sendto(udp, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_EQ(receive(udp, 1000ms), "echo hello there"); // the unserved one never answered
    ::close(udp);

    // Two messages in one write, the second cut in half: each answered in its own frame.
    const int tcp = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_TRUE(sockio::makeAddr(unit.ip(), kTcpPort, to));
    ASSERT_EQ(::connect(tcp, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_TRUE(sockio::sendAll(tcp, "a 1\nb "));
    ASSERT_TRUE(unit.waitForCount("a", 1, 1s));
    ASSERT_TRUE(sockio::sendAll(tcp, "2\n"));
    ASSERT_TRUE(unit.waitForCount("b", 1, 1s));
    std::string got;
    pollfd p{tcp, POLLIN, 0};
    while (got.size() < std::string("echo a 1\necho b 2\n").size() && ::poll(&p, 1, 1000) > 0)
        if (sockio::readSome(tcp, got) != sockio::Read::Data)
            break;
    EXPECT_EQ(got, "echo a 1\necho b 2\n");
    ::close(tcp);

    const auto all = unit.requests();
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].ops, "ignore");
    EXPECT_EQ(all[1].transport, UnitTransport::Udp);
    EXPECT_EQ(all[1].port, kUdpPort);
    EXPECT_EQ(all[1].fromIp, "127.0.0.1");
    EXPECT_EQ(all[3].transport, UnitTransport::Tcp);
    EXPECT_EQ(all[3].port, kTcpPort);
    EXPECT_EQ(all[3].bytes, "b 2");
}

TEST(LoopbackTransport, StopEndsTheHandlerCallsAndABusyPortNamesTheOwner)
{
    std::atomic<int> calls{0};
    LoopbackTransport::Options o;
    o.owner = "FakeThing";
    o.udpPorts = {kUdpPort};
    LoopbackTransport unit(o);
    LoopbackTransport::Handler h;
    h.accept = [&](UnitRequest&) {
        ++calls;
        return false;
    };
    unit.start(h);

    const int udp = sockio::bindUdp("127.0.0.1", 0);
    sockaddr_in to{};
    ASSERT_TRUE(sockio::makeAddr(unit.ip(), kUdpPort, to));
    ::sendto(udp, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(unit.waitFor([](const auto& all) { return all.size() == 1; }, 1s));
    unit.stop();
    unit.stop();
    ::sendto(udp, "y", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(udp);
    EXPECT_FALSE(unit.waitFor([](const auto& all) { return all.size() > 1; }, 100ms));
    EXPECT_EQ(calls, 1);
    EXPECT_THROW(unit.start(h), std::logic_error);

    // The first unit still holds its port: a second one on the same address cannot start.
    LoopbackTransport::Options same = o;
    same.ip = unit.ip();
    try {
        LoopbackTransport second(same);
        ADD_FAILURE() << "bound a port that is taken";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("FakeThing: bind " + unit.ip() + ":10086"), std::string::npos) << e.what();
    }
}
