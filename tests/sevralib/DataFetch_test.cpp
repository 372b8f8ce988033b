// Full parameter fetches of both models against the fake unit: complete answers, missing and
// garbled replies, stray senders, split datagrams.
#include "backends/sevralib/exchange/Tq508Fetch.h"
#include "backends/sevralib/exchange/Tq61wFetch.h"
#include "backends/sevralib/scene/SceneBytes.h"
#include "backends/sevralib/scene/Tq508SceneSetters.h"
#include "backends/sevralib/scene/Tq61wSceneSetters.h"
#include "backends/sevralib/tq/TqProtocol.h"
#include "backends/sevralib/tq/TqValues.h"
#include "tests/sevralib/UnitFixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using fakes::FakeTqUnit;
using nlohmann::json;
using Rule = FakeTqUnit::Rule;

namespace {

// The scene the unit's model describes: every reply of the fetch list applied in list order.
template <typename Scene, typename Setters>
std::string expectedScene(const FakeTqUnit& unit, const std::vector<std::string>& list, const Setters& setters)
{
    Scene s;
    for (const auto& text : list) {
        const json req = json::parse(text);
        auto it = setters.find(req["ops"].get<std::string>());
        if (it != setters.end())
            it->second(unit.replyTo(req), s);
    }
    return sevra::sceneToBytes(s);
}

sevra::tq508rw::DeviceDataResult fetch508(UnitFixture& f)
{
    return sevra::tq508rw::fetchDeviceData(f.port, f.unit->ip(), f.unit->routingPort(), FakeTqUnit::kDevicePort);
}

} // namespace

TEST(Tq508Fetch, CompleteAnswersFillTheScene)
{
    UnitFixture f(FakeTqUnit::Model::TQ508RW);
    auto r = fetch508(f);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.text, "succ");
    ASSERT_TRUE(r.scene);
    EXPECT_EQ(sevra::sceneToBytes(*r.scene),
              (expectedScene<sevra::tq508rw::TQ508SceneInfo>(*f.unit, sevra::tq508rw::buildQueryList(),
                                                             sevra::tq508rw::sceneSetters())));
    EXPECT_EQ(sevra::byValue(r.scene->outDelay), 480);
    EXPECT_EQ(r.scene->inFilter.hpfCode, 3);
    EXPECT_FLOAT_EQ(sevra::byValue(r.scene->inPeq[2].freq), 300.0f);

    // Preset names from "nameArr", index = preset number - 1.
    ASSERT_EQ(r.pidNames.size(), 20u);
    EXPECT_EQ(r.pidNames[0], "Main");
    EXPECT_EQ(r.pidNames[1], "Live");
    EXPECT_EQ(r.pidNames[2], "NULL");
    EXPECT_EQ(r.pidNames[4], "Show_Late");
    EXPECT_TRUE(r.hasMcastRx);
    EXPECT_EQ(r.mcastRx.srcIp, "192.168.1.5");
    EXPECT_EQ(r.mcastRx.rxSlot, 2);

    // 31 requests in list order; the first to the announced port, the rest to 8999.
    auto reqs = f.unit->requests();
    const auto list = sevra::tq508rw::buildQueryList();
    ASSERT_EQ(reqs.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(reqs[i].bytes, list[i]);
        EXPECT_EQ(sevra::byValue(reqs[i].port), i == 0 ? f.unit->routingPort() : FakeTqUnit::kDevicePort) << i;
    }
}

TEST(Tq508Fetch, MissingRepliesAndGarbage)
{
    struct Case {
        const char* what;
        const char* ops;
        Rule rule;
        int code;
        const char* textStart;
        std::size_t requestsSent;
    };
    Rule garbage;
    garbage.mode = Rule::Mode::Garbage;
    const Case cases[] = {
        {"preset names never come", "getConfigNameArr", UnitFixture::silent(), 2, "check 508Data timeout!!!", 31},
        {"bytes that are no reply in place of the names are dropped: still no names", "getConfigNameArr", garbage, 2,
         "check 508Data timeout!!!", 31},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitFixture f(FakeTqUnit::Model::TQ508RW);
        f.unit->setRule(c.ops, c.rule);
        auto r = fetch508(f);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.text.rfind(c.textStart, 0), 0u) << r.text;
        EXPECT_FALSE(r.scene);
        EXPECT_EQ(f.unit->requests().size(), c.requestsSent);
    }
}

TEST(Tq508Fetch, OnlyRepliesFromThePortAskedCountAndBytesThatAreNoReplyAreDropped)
{
    UnitFixture f(FakeTqUnit::Model::TQ508RW);
    // The unit says nothing to getGainDb; another port of its own address answers with -42 dB.
    Rule otherPort = UnitFixture::custom({});
    const std::string wrongGains = R"({"inArr":["-42.000000","-42.000000","-42.000000","-42.000000","-42.000000",)"
                                   R"("-42.000000","-42.000000","-42.000000"],"ops":"getGainDb","outArr":["-42.000000"]})";
    otherPort.ownAddressFirst = {{FakeTqUnit::kRenamePort, wrongGains}};
    f.unit->setRule("getGainDb", otherPort);
    // Bytes that are no reply, from the port asked, in place of the answer to getInverse.
    Rule garbage;
    garbage.mode = Rule::Mode::Garbage;
    f.unit->setRule("getInverse", garbage);
    // An unfinished reply from the port asked, then the real one.
    Rule junkFirst;
    junkFirst.ownAddressFirst = {{0, R"({"ops":"getMute","inArr":[)"}};
    f.unit->setRule("getMute", junkFirst);

    auto r = fetch508(f);
    ASSERT_EQ(r.code, 0) << r.text;
    ASSERT_TRUE(r.scene);
    EXPECT_EQ(f.unit->requests().size(), 31u); // the fetch went on to its end
    const sevra::tq508rw::TQ508SceneInfo defaults;
    EXPECT_EQ(sevra::byValue(r.scene->inGainDb), sevra::byValue(defaults.inGainDb));
    EXPECT_EQ(sevra::byValue(r.scene->outGainDb), sevra::byValue(defaults.outGainDb));
    EXPECT_EQ(r.scene->outInverse, defaults.outInverse); // the unit's model says 1
    EXPECT_EQ(r.scene->inMute, 1);                       // as the unit's model says
    EXPECT_EQ(r.pidNames[0], "Main");
}

TEST(Tq508Fetch, UnansweredValueKeepsItsDefault)
{
    UnitFixture f(FakeTqUnit::Model::TQ508RW);
    f.unit->setRule("getMute", UnitFixture::silent());
    auto r = fetch508(f);
    ASSERT_EQ(r.code, 0) << r.text;
    EXPECT_EQ(r.scene->inMute, 0); // the unit's model says 1
    EXPECT_EQ(r.scene->inInverse, 0);
    EXPECT_EQ(r.scene->outInverse, 1); // the next request was answered as usual
}

TEST(Tq508Fetch, StraySendersAreIgnoredAndSplitRepliesJoined)
{
    UnitFixture f(FakeTqUnit::Model::TQ508RW);
    // The unit never answers getMute; another sender does, a little late, with values of its own.
    Rule stray = UnitFixture::custom({});
    stray.delayMs = 100;
    stray.otherFirst = R"({"inArr":["1","1","1","1","1","1","1","1"],"ops":"getMute","outArr":["1"]})";
    f.unit->setRule("getMute", stray);
    // Before the preset names, another sender sends bytes that are no reply at all.
    Rule junk;
    junk.otherFirst = "garbage}";
    junk.gapMs = 50;
    junk.splitParts = 3;
    f.unit->setRule("getConfigNameArr", junk);
    // Every answer of the unit comes in three datagrams.
    Rule split;
    split.splitParts = 3;
    f.unit->setRule("", split);

    auto r = fetch508(f);
    ASSERT_EQ(r.code, 0) << r.text;
    std::vector<std::string> answered;
    for (const auto& text : sevra::tq508rw::buildQueryList())
        if (json::parse(text)["ops"] != "getMute")
            answered.push_back(text);
    EXPECT_EQ(sevra::sceneToBytes(*r.scene),
              (expectedScene<sevra::tq508rw::TQ508SceneInfo>(*f.unit, answered, sevra::tq508rw::sceneSetters())));
    EXPECT_EQ(r.scene->inMute, 0);
    EXPECT_EQ(r.scene->outMute, 0);
    EXPECT_FLOAT_EQ(sevra::byValue(r.scene->inPeq[2].freq), 300.0f);
    EXPECT_EQ(r.pidNames[0], "Main");
}

TEST(Tq61wFetch, CompleteAnswersFillTheSceneButNotTheFir)
{
    UnitFixture f(FakeTqUnit::Model::TQ61W);
    auto r = sevra::tq61w::fetchDeviceData(f.port, f.unit->ip(), f.unit->routingPort(), FakeTqUnit::kDevicePort);
    ASSERT_EQ(r.code, 0) << r.text;
    ASSERT_TRUE(r.scene);
    EXPECT_EQ(sevra::sceneToBytes(*r.scene),
              (expectedScene<sevra::tq61w::TQ61WSceneInfo>(*f.unit, sevra::tq61w::buildQueryList(),
                                                           sevra::tq61w::sceneSetters())));
    // The first request switched the generator to bypass, and the unit reports it so.
    EXPECT_EQ(r.scene->inSigGenBypass, 1);
    EXPECT_EQ(sevra::byValue(r.scene->feedback), 2);
    EXPECT_EQ(sevra::byValue(r.scene->outDelay[1]), 101);
    EXPECT_EQ(r.scene->fir.firType, 3);
    EXPECT_EQ(sevra::byValue(r.scene->fir.coeff[0]), 1.0f);
    EXPECT_EQ(r.pidNames[1], "Live");

    auto reqs = f.unit->requests();
    const auto list = sevra::tq61w::buildQueryList();
    ASSERT_EQ(reqs.size(), list.size());
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(sevra::byValue(reqs[i].port), i == 1 ? f.unit->routingPort() : FakeTqUnit::kDevicePort) << i;
    EXPECT_EQ(reqs[0].ops, "setBorderProcBypass");
}

TEST(Tq61wFetch, MissingPresetNamesIsATimeout)
{
    UnitFixture f(FakeTqUnit::Model::TQ61W);
    f.unit->setRule("getConfigNameArr", UnitFixture::silent());
    auto r = sevra::tq61w::fetchDeviceData(f.port, f.unit->ip(), f.unit->routingPort(), FakeTqUnit::kDevicePort);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.text, "check 61wData timeout!!!");
    EXPECT_FALSE(r.scene);
}
