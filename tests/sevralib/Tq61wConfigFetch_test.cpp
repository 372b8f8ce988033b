// TQ61W configuration fetch over TCP against the fake unit: FIR of type 3 kept, another type
// repaired, replies without configuration, silence, garbage, split replies, failed connections.
#include "backends/sevralib/exchange/Tq61wConfigFetch.h"
#include "backends/qimo/PortManager.h"
#include "backends/sevralib/tq/TqValues.h"
#include "tests/support/FakeTqUnit.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <thread>

using fakes::FakeTqUnit;
using nlohmann::json;
using Rule = FakeTqUnit::Rule;
using namespace std::chrono_literals;

namespace {

// Without an existing port the fetch opens a connection of its own and, on success, hands it over
// in tcpCtx, so the test has to remove it. With an existing port tcpCtx comes back empty.
sevra::tq61w::ConfigResult fetch(FakeTqUnit& unit, qimo::PortPtr existing = nullptr)
{
    return sevra::tq61w::fetchConfig(unit.devId(), "127.0.0.1", unit.ip(), FakeTqUnit::kDevicePort,
                                     std::move(existing));
}

bool portGone(const std::string& key)
{
    // Removal finishes on another thread, so a single lookup right after removePort() could still
    // find the port. The deadline bounds the wait at 3 seconds.
    const auto end = std::chrono::steady_clock::now() + 3s;
    while (PortManager::instance().find(key)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Removal runs on a thread of its own: wait until the manager holds no more ports than before.
bool countBackTo(std::size_t n)
{
    const auto end = std::chrono::steady_clock::now() + 3s;
    // Greater-than rather than not-equal: a port of an earlier test may have been counted in n and
    // disappear meanwhile, which leaves fewer than n and is fine.
    while (PortManager::instance().portCount() > n) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

} // namespace

TEST(Tq61wConfigFetch, Type3FirIsTakenAsItIs)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ61W);
    auto r = fetch(unit);
    // This has to be an ASSERT, as the lines below dereference the result, which stays empty when
    // the fetch fails.
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_TRUE(r.text.empty());
    ASSERT_TRUE(r.fir);
    ASSERT_TRUE(r.tcpCtx);
    EXPECT_EQ(r.fir->firType, 3);
    EXPECT_EQ(r.fir->winType, 1);
    EXPECT_EQ(sevra::byValue(r.fir->taps), 300u);
    EXPECT_EQ(sevra::byValue(r.fir->maxTaps), 1024u);
    EXPECT_FLOAT_EQ(sevra::byValue(r.fir->freq0), 30.0f);
    EXPECT_FLOAT_EQ(sevra::byValue(r.fir->attDb), 40.0f);
    EXPECT_FLOAT_EQ(sevra::byValue(r.fir->coeff[0]), 0.001f);
    EXPECT_FLOAT_EQ(sevra::byValue(r.fir->coeff[299]), 0.3f);
    // With 300 taps the last coefficient read is index 299. Index 300 is the first one past them
    // and must be zero.
    EXPECT_EQ(sevra::byValue(r.fir->coeff[300]), 0.0f);

    // One framed request with the three members in name order; nothing written back.
    auto reqs = unit.requests();
    // The list holds requests of every name, so a size of one also shows that no setBorderProc
    // followed.
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].transport, FakeTqUnit::Transport::Tcp);
    EXPECT_EQ(reqs[0].bytes, R"({"devId":")" + unit.devId() + R"(","ops":"getConfig","uiTag":"dspUiTag"})");
    // A successful fetch leaves the port registered with the manager, and it stays there until the
    // holder of tcpCtx removes it.
    EXPECT_TRUE(PortManager::instance().find(r.tcpCtx->key()));
    PortManager::instance().removePort(r.tcpCtx);
}

TEST(Tq61wConfigFetch, OtherFirTypeBecomesAUnitImpulseOnTheUnitToo)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ61W);
    json fir = unit.fir();
    // The device protocol carries numbers as JSON strings, so the type is set as text.
    fir["firType"] = "1";
    unit.setFir(fir);
    auto r = fetch(unit);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.fir->firType, 3);
    // The 300 taps of the unit are replaced by 512, with 1 in the first coefficient and 0 in the
    // other 511. A filter like that passes the signal unchanged.
    EXPECT_EQ(sevra::byValue(r.fir->taps), 512u);
    EXPECT_EQ(sevra::byValue(r.fir->coeff[0]), 1.0f);
    for (int i = 1; i < 512; ++i)
        ASSERT_EQ(sevra::byValue(r.fir->coeff[i]), 0.0f) << i;
    // The other fields stay as the unit had them.
    EXPECT_EQ(r.fir->winType, 1);
    EXPECT_FLOAT_EQ(sevra::byValue(r.fir->freq1), 9000.0f);

    // The same block went to the unit as a FIR set on the same connection.
    ASSERT_TRUE(unit.waitForCount("setBorderProc", 1, 2s));
    // The wait above comes first, so this check does not depend on the set having reached the unit
    // by the time fetch() returned.
    auto sets = unit.requests("setBorderProc");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].transport, FakeTqUnit::Transport::Tcp);
    EXPECT_EQ(sets[0].json["procIndex"], "5");
    const json& obj = sets[0].json["obj"];
    EXPECT_EQ(obj["firType"], "3");
    EXPECT_EQ(obj["taps"], "512");
    ASSERT_EQ(obj["arr"].size(), 512u);
    EXPECT_EQ(obj["arr"][0], "1.000000");
    EXPECT_EQ(obj["arr"][1], "0.000000");
    PortManager::instance().removePort(r.tcpCtx);
}

TEST(Tq61wConfigFetch, ReplyWithoutConfigThenTheConfig)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ61W);
    // The lambda is called on the spot and only builds the rule. The unit answers "{}" first and
    // the configuration 200 ms later, with replies cut in two, so the fetch must read past a reply
    // without configuration and join the pieces of the next one.
    unit.setRule("getConfig", [&] {
        Rule r;
        r.mode = Rule::Mode::Custom;
        r.texts = {"{}", unit.configReplyText()};
        r.gapMs = 200;
        r.splitParts = 2;
        return r;
    }());
    auto r = fetch(unit);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(sevra::byValue(r.fir->taps), 300u);
    PortManager::instance().removePort(r.tcpCtx);
}

TEST(Tq61wConfigFetch, FailuresCloseTheConnectionTheyOpened)
{
    struct Case {
        const char* what;
        std::optional<Rule> rule;
        int code;
        const char* textStart;
    };
    Rule shortOnly;
    shortOnly.mode = Rule::Mode::Custom;
    shortOnly.texts = {"{}"};
    Rule garbage;
    garbage.mode = Rule::Mode::Garbage;
    Rule silent;
    silent.mode = Rule::Mode::Silent;
    Rule brokenConfig;
    brokenConfig.mode = Rule::Mode::Custom;
    // This is valid JSON and has a "config" member, but its empty nodeArr breaks the path to the
    // FIR. It therefore counts as an error, code 1, and not as a reply without configuration, code
    // 2.
    brokenConfig.texts = {R"({"config":{"nodeArr":[]},"ops":"getConfig"})"};
    const Case cases[] = {
        {"only a reply without config", shortOnly, 2, "check 61w FirData failed. has a Short Stream..., type=4, tick="},
        {"garbage", garbage, 1, "check 61w FirData Error. "},
        {"config of the wrong shape", brokenConfig, 1, "check 61w FirData Error. "},
        {"silent unit", silent, 3, "check 61w FirData timeout!!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeTqUnit unit(FakeTqUnit::Model::TQ61W);
        if (c.rule)
            unit.setRule("getConfig", *c.rule);
        // Taken before the fetch, so that the count can show whether the connection opened by the
        // failed call has gone again.
        const std::size_t before = PortManager::instance().portCount();
        auto r = fetch(unit);
        EXPECT_TRUE(countBackTo(before));
        EXPECT_EQ(r.code, c.code);
        // rfind with position 0 can match only at the start, which makes this a prefix test. The
        // first text ends in "tick=" and goes on with a value that the table cannot know.
        EXPECT_EQ(r.text.rfind(c.textStart, 0), 0u) << r.text;
        EXPECT_FALSE(r.fir);
        EXPECT_FALSE(r.tcpCtx);
        // The request goes out once in each case. Neither silence nor a bad reply makes the fetch
        // ask again.
        EXPECT_EQ(unit.count("getConfig"), 1u);
    }
}

TEST(Tq61wConfigFetch, NoListenerIsAConnectTimeoutAndABadAddressNoPort)
{
    FakeTqUnit noTcp(FakeTqUnit::Model::TQ508RW); // a unit without the TCP link
    // Read once for both calls: the first must give its port back, and the second must not leave
    // one behind.
    const std::size_t before = PortManager::instance().portCount();
    auto r = fetch(noTcp);
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.text, "ctx connect timeout");
    EXPECT_FALSE(r.tcpCtx);

    // The local address is what is wrong here, so the call fails while creating the port, with
    // code 5, and not with the connect timeout, code 6.
    auto bad = sevra::tq61w::fetchConfig("x", "not an address", noTcp.ip(), FakeTqUnit::kDevicePort);
    EXPECT_EQ(bad.code, 5);
    EXPECT_EQ(bad.text.rfind("create ctx failed. ", 0), 0u);
    // The connection of the first call is closed again.
    EXPECT_TRUE(countBackTo(before));
}

TEST(Tq61wConfigFetch, GivenConnectionIsUsedAndRunsBehindItsQueuedSends)
{
    FakeTqUnit unit(FakeTqUnit::Model::TQ61W);
    auto first = fetch(unit);
    ASSERT_EQ(first.code, 0) << first.text;

    // A send task that holds the port's worker: the exchange waits for it instead of sharing the socket.
    std::atomic<bool> blockerDone{false};
    // The task keeps the port's worker busy for 300 ms, which is long enough for the second fetch
    // to start while it still runs.
    first.tcpCtx->post([&] {
        std::this_thread::sleep_for(300ms);
        blockerDone = true;
    });
    auto second = fetch(unit, first.tcpCtx);
    ASSERT_EQ(second.code, 0) << second.text;
    // The flag is set at the end of the blocking task. Finding it true here shows that the
    // exchange ran after that task.
    EXPECT_TRUE(blockerDone.load());
    EXPECT_FALSE(second.tcpCtx); // the caller's connection stays the caller's
    auto reqs = unit.requests("getConfig");
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].fromPort, reqs[1].fromPort); // the same connection

    // The key is copied first, because portGone() looks the port up by key after the manager has
    // been told to drop it.
    const std::string key = first.tcpCtx->key();
    PortManager::instance().removePort(first.tcpCtx);
    EXPECT_TRUE(portGone(key));
}
