// Current-preset fetch against the fake unit: answers, silence, stray senders, a unit without preset.
#include "backends/sevralib/exchange/PidFetch.h"
#include "tests/sevralib/UnitFixture.h"

#include <gtest/gtest.h>

using fakes::FakeTqUnit;
using Rule = FakeTqUnit::Rule;

TEST(PidFetch, Outcomes)
{
    struct Case {
        const char* what;
        std::string defaultFile;  // what the unit names
        std::optional<Rule> rule; // how it answers getDefaultFile
        // Zero means a preset was read. With any other code in this table the preset is 255.
        int code;
        int pid;
        // Null stands for a message whose tail varies, so only its beginning is checked.
        const char* text;
    };
    Rule other;
    other.fromOtherAddress = true;
    Rule late;
    // The delay has to be longer than the fetch waits, or this case would succeed with preset 3.
    late.delayMs = 250;
    // Both replies are valid and identical, yet the fetch refuses them: more than one reply is an
    // error whatever they say.
    Rule twice =
        UnitFixture::custom({R"({"name":"03_A","ops":"getDefaultFile"})", R"({"name":"03_A","ops":"getDefaultFile"})"});
    Rule wrongOps = UnitFixture::custom({R"({"name":"03_A","ops":"getConfigNameArr"})"});
    Rule numberName = UnitFixture::custom({R"({"name":3,"ops":"getDefaultFile"})"});
    Rule garbage;
    garbage.mode = Rule::Mode::Garbage;
    // Nothing comes from the port that was asked. The valid answer leaves the unit's own address
    // by another port, so this case shows that the sender's port is checked too.
    Rule otherPort = UnitFixture::custom({});
    otherPort.ownAddressFirst = {{FakeTqUnit::kRenamePort, R"({"name":"03_A","ops":"getDefaultFile"})"}};
    // The number before the underscore is the preset: "03_Show" gives 3 and "20_Last" gives 20,
    // while "25_Over" is refused with code 7.
    const Case cases[] = {
        {"active preset 3", "03_Show", std::nullopt, 0, 3, "succ"},
        {"active preset 20", "20_Last", std::nullopt, 0, 20, "succ"},
        {"silent unit", "03_Show", UnitFixture::silent(), 2, 255, "pack size == 0"},
        {"answer only from another address", "03_Show", other, 2, 255, "pack size == 0"},
        {"answer after the window", "03_Show", late, 2, 255, "pack size == 0"},
        {"two replies", "03_Show", twice, 3, 255, "resList > 1"},
        {"bytes that are no reply are dropped", "03_Show", garbage, 2, 255, "pack size == 0"},
        {"an answer only from another port of the unit", "03_Show", otherPort, 2, 255, "pack size == 0"},
        {"other reply", "03_Show", wrongOps, 4, 255, "invaild key"},
        {"preset out of range", "25_Over", std::nullopt, 7, 255, nullptr},
        {"name of the wrong type", "03_Show", numberName, 7, 255, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UnitFixture f(FakeTqUnit::Model::TQ508RW);
        f.unit->setDefaultFile(c.defaultFile);
        // Without a rule the unit answers normally and names the default file set above.
        if (c.rule)
            f.unit->setRule("getDefaultFile", *c.rule);
        auto r = sevra::tq508rw::fetchPid(f.port, f.unit->ip(), FakeTqUnit::kDevicePort);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.pid, c.pid);
        if (c.text) {
            EXPECT_EQ(r.text, c.text);
        } else {
            EXPECT_EQ(r.text.rfind("bad preset name. ", 0), 0u) << r.text;
        }
        // Only a unit without an active preset is given one.
        EXPECT_EQ(f.unit->count("saveToFile"), 0u);
        // A single request shows that the fetch does not ask again, even after silence or a bad
        // reply.
        EXPECT_EQ(f.unit->count("getDefaultFile"), 1u);
    }
}

TEST(PidFetch, UnitWithoutActivePresetGetsPresetOne)
{
    // An empty name, a bare zero and a zero prefix all count as having no active preset.
    for (const char* none : {"", "0", "00_x"}) {
        SCOPED_TRACE(none);
        UnitFixture f(FakeTqUnit::Model::TQ61W);
        f.unit->setDefaultFile(none);
        auto r = sevra::tq61w::fetchCurrentPreset(f.port, f.unit->ip(), FakeTqUnit::kDevicePort);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.pid, 1);
        // The load is the last request, so once it is recorded the query and the save are there as
        // well.
        ASSERT_TRUE(f.unit->waitForCount("loadFromFile", 1, std::chrono::seconds(2)));
        auto all = f.unit->requests();
        ASSERT_EQ(all.size(), 3u);
        // The save has to come before the load, which names the same file.
        EXPECT_EQ(all[1].ops, "saveToFile");
        EXPECT_EQ(all[1].json["name"], "01_preset_1");
        EXPECT_EQ(all[2].ops, "loadFromFile");
        EXPECT_EQ(all[2].json["name"], "01_preset_1");
    }
}

TEST(PidFetch, StraySenderDoesNotSpoilTheUnitsReply)
{
    UnitFixture f(FakeTqUnit::Model::TQ508RW);
    Rule r;
    // This is a well-formed answer from the wrong sender. Taken as the reply it would give preset
    // 7, and counted beside the real one it would give the error for two replies.
    r.otherFirst = R"({"name":"07_Wrong","ops":"getDefaultFile"})";
    f.unit->setRule("getDefaultFile", r);
    f.unit->setDefaultFile("04_Right");
    auto got = sevra::tq508rw::fetchPid(f.port, f.unit->ip(), FakeTqUnit::kDevicePort);
    EXPECT_EQ(got.code, 0) << got.text;
    EXPECT_EQ(got.pid, 4);
}
