// The fake TQ unit that the sevra tests talk to: addresses, answers, records and misbehaviour.
#include "tests/support/FakeTqUnit.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

using fakes::FakeTqUnit;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A plain UDP client on 127.0.0.1 that collects datagrams with their senders.
struct Client {
    // The descriptor belongs to this object and is closed in its destructor. A Client must not be
    // copied, because both copies would close the same descriptor.
    int fd = -1;
    Client()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    ~Client() { ::close(fd); }
    void send(const std::string& ip, uint16_t port, const std::string& text)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    struct Got {
        std::string from;
        std::string bytes;
    };
    // Everything that arrives within the window.
    std::vector<Got> collect(std::chrono::milliseconds window)
    {
        std::vector<Got> out;
        // The deadline is fixed once, so arriving datagrams do not extend it. The loop also runs
        // to the end of the window after a reply, which lets a test that expects one datagram
        // notice a second.
        auto end = std::chrono::steady_clock::now() + window;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            // This check keeps the timeout passed to poll positive. A negative one would make poll
            // wait without limit.
            if (left.count() <= 0)
                break;
            pollfd p{fd, POLLIN, 0};
            // A timeout or an interrupted wait goes back to the top, where the deadline decides
            // whether to stop.
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char buf[8192];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            // One call takes one datagram, so parts sent separately stay separate entries.
            // Anything beyond 8192 bytes of a datagram would be cut off.
            ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
            char ip[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
            // A negative result is stored as empty bytes, because converting it to a size would
            // give a huge length.
            out.push_back({ip, std::string(buf, n > 0 ? static_cast<std::size_t>(n) : 0)});
        }
        return out;
    }
};

} // namespace

TEST(FakeTqUnit, EachUnitHasItsOwnLoopbackAddress)
{
    FakeTqUnit a(FakeTqUnit::Model::TQ508RW);
    FakeTqUnit b(FakeTqUnit::Model::TQ61W);
    EXPECT_NE(a.ip(), b.ip());
    EXPECT_NE(a.ip(), a.otherIp());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(a.ip().rfind("127.", 0), 0u);
    EXPECT_NE(a.ip(), "127.0.0.1");
}

TEST(FakeTqUnit, AnswersDiscoveryAndGetsAndRecordsThem)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ61W);
    Client c;
    c.send(unit.ip(), FakeTqUnit::kDiscoveryPort, R"({"devId":"","ops":"whoIsVantris"})");
    auto got = c.collect(200ms);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].from, unit.ip());
    json head = json::parse(got[0].bytes);
    EXPECT_EQ(head["ops"], "iAmVantris");
    EXPECT_EQ(head["ip"], unit.ip());
    // The port travels as text in the reply, so the number is converted before comparing.
    EXPECT_EQ(head["port"], std::to_string(unit.routingPort()));

    c.send(unit.ip(), FakeTqUnit::kDevicePort,
           R"({"nodeId":"0","ops":"getBorderProc","portIndex":"4","procIndex":"3"})");
    got = c.collect(200ms);
    ASSERT_EQ(got.size(), 1u);
    json rep = json::parse(got[0].bytes);
    EXPECT_EQ(rep["obj"], unit.block("0", "4", "3"));

    // Requests are recorded in order of arrival: the discovery at index 0, the get at index 1.
    ASSERT_EQ(unit.requests().size(), 2u);
    EXPECT_EQ(unit.requests()[1].ops, "getBorderProc");
    EXPECT_EQ(unit.requests()[1].port, FakeTqUnit::kDevicePort);
    EXPECT_EQ(unit.requests()[1].fromIp, "127.0.0.1");
}

TEST(FakeTqUnit, SetCommandsChangeWhatGetsAnswer)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ508RW);
    Client c;
    c.send(unit.ip(), FakeTqUnit::kDevicePort, R"({"ops":"setMute","outArr":[{"index":"0","val":"1"}]})");
    // No reply marks the end of a set, so the test waits for the record of it before it reads the
    // unit's state.
    ASSERT_TRUE(unit.waitForCount("setMute", 1, 1s));
    EXPECT_EQ(unit.portArray("Mute", true), std::vector<std::string>{"1"});
    EXPECT_TRUE(c.collect(50ms).empty()); // sets are not answered by default
}

TEST(FakeTqUnit, MisbehaviourTable)
{
    struct Case {
        const char* what;
        FakeTqUnit::Rule rule;
        // The number of datagrams expected within the whole collection window. More would fail the
        // case just as fewer would.
        std::size_t datagrams;
        bool fromOther;
        bool garbage;
    };
    FakeTqUnit::Rule silent;
    silent.mode = FakeTqUnit::Rule::Mode::Silent;
    FakeTqUnit::Rule other;
    other.fromOtherAddress = true;
    FakeTqUnit::Rule garbage;
    garbage.mode = FakeTqUnit::Rule::Mode::Garbage;
    FakeTqUnit::Rule split;
    split.splitParts = 2;
    FakeTqUnit::Rule late;
    // The delay has to stay well below the 400 ms collection window, or the late answer would be
    // counted as missing.
    late.delayMs = 150;
    const Case cases[] = {
        {"silent", silent, 0, false, false},  {"other address", other, 1, true, false},
        {"garbage", garbage, 1, false, true}, {"split", split, 2, false, false},
        {"late", late, 1, false, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Each case gets a fresh unit, so a rule set for one cannot affect the next.
        FakeTqUnit unit(FakeTqUnit::Model::TQ508RW);
        unit.setRule("getDefaultFile", k.rule);
        Client c;
        auto sent = std::chrono::steady_clock::now();
        c.send(unit.ip(), FakeTqUnit::kDevicePort, R"({"ops":"getDefaultFile"})");
        auto got = c.collect(400ms);
        ASSERT_EQ(got.size(), k.datagrams);
        // The silent case ends here, as the checks below index the first datagram.
        if (got.empty())
            continue;
        EXPECT_EQ(got[0].from, k.fromOther ? unit.otherIp() : unit.ip());
        // Parts are joined in order of arrival. Half of a split reply is no valid JSON, so it can
        // be parsed only after joining.
        std::string all;
        for (auto& g : got)
            all += g.bytes;
        if (k.garbage) {
            EXPECT_EQ(all, "garbage}");
        } else {
            EXPECT_EQ(json::parse(all)["name"], unit.defaultFile());
        }
        if (k.rule.delayMs > 0) {
            EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(k.rule.delayMs));
        }
    }
}

TEST(FakeTqUnit, RuleWithUsesRunsOut)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ508RW);
    FakeTqUnit::Rule once;
    once.mode = FakeTqUnit::Rule::Mode::Silent;
    // The first matching request uses the rule up, and the second gets the normal answer without
    // the rule being reset.
    once.uses = 1;
    unit.setRule("getDefaultFile", once);
    Client c;
    c.send(unit.ip(), FakeTqUnit::kDevicePort, R"({"ops":"getDefaultFile"})");
    // The wait also makes sure the unit has had time to handle the first request before the second
    // is sent.
    EXPECT_TRUE(c.collect(100ms).empty());
    c.send(unit.ip(), FakeTqUnit::kDevicePort, R"({"ops":"getDefaultFile"})");
    EXPECT_EQ(c.collect(100ms).size(), 1u);
}
