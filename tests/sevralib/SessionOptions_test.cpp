// Discovery targets and bind address of the sessions, as tests and the program pass them.
#include "backends/sevralib/session/SessionOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <utility>

namespace {

using sevra::DiscoveryTarget;
using sevra::SessionOptions;

TEST(SessionOptions, DiscoveryTargetListsAreReadWhole)
{
    struct Case {
        const char* text;
        std::optional<std::vector<DiscoveryTarget>> want;
    };
    // The refused ports cover both ends of the range and trailing text: 0, 70000 (above 65535) and
    // "12x". Host names are refused too, so "localhost" does not stand in for 127.0.0.1.
    const Case cases[] = {
        {"127.0.0.5", std::vector<DiscoveryTarget>{{"127.0.0.5", 9996}}},
        {"127.0.0.5:7000, 127.1.2.3", std::vector<DiscoveryTarget>{{"127.0.0.5", 7000}, {"127.1.2.3", 9996}}},
        {"239.255.255.255:9996", std::vector<DiscoveryTarget>{{"239.255.255.255", 9996}}},
        {"", std::nullopt},
        {"127.0.0.5,", std::nullopt},
        {"127.0.0.5:0", std::nullopt},
        {"127.0.0.5:70000", std::nullopt},
        {"127.0.0.5:12x", std::nullopt},
        {"localhost", std::nullopt},
        {"127.0.0.256", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SessionOptions::parseTargets(c.text), c.want) << c.text;
}

TEST(SessionOptions, EnvironmentAimsDiscoveryAndAnInvalidListSendsNothing)
{
    ::setenv(SessionOptions::kDiscoveryVariable, "127.0.0.9:4000", 1);
    ::setenv(SessionOptions::kBindVariable, "127.0.0.8", 1);
    // The variables are read during this call, so they have to be set before it. They belong to
    // the whole process, which is why the test unsets them again at its end.
    auto o = SessionOptions::fromEnvironment();
    EXPECT_EQ(o.discovery, (std::vector<DiscoveryTarget>{{"127.0.0.9", 4000}}));
    EXPECT_EQ(o.bindIp, "127.0.0.8");

    // A broken test setting must never fall back to the real multicast group.
    ::setenv(SessionOptions::kDiscoveryVariable, "127.0.0.9:x", 1);
    ::setenv(SessionOptions::kBindVariable, "eth0", 1);
    o = SessionOptions::fromEnvironment();
    EXPECT_TRUE(o.discovery.empty());
    EXPECT_TRUE(o.bindIp.empty());
    // Each ignored setting is kept for the session logs, not only printed.
    ASSERT_EQ(o.warnings.size(), 2u);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means the
    // warning starts with this text. The reason after the colon is left open. The discovery
    // warning comes before the bind one.
    EXPECT_EQ(o.warnings[0].rfind("VELMORA_TQ_DISCOVERY=\"127.0.0.9:x\" ignored: ", 0), 0u) << o.warnings[0];
    EXPECT_EQ(o.warnings[1].rfind("VELMORA_TQ_BIND_IP=\"eth0\" ignored: ", 0), 0u) << o.warnings[1];

    ::unsetenv(SessionOptions::kDiscoveryVariable);
    ::unsetenv(SessionOptions::kBindVariable);
    // An unset variable differs from an invalid one: unset gives the multicast default without a
    // warning, invalid gives an empty list and a warning.
    o = SessionOptions::fromEnvironment();
    EXPECT_EQ(o.discovery, (std::vector<DiscoveryTarget>{{"239.255.255.255", 9996}}));
    EXPECT_TRUE(o.bindIp.empty());
    EXPECT_TRUE(o.warnings.empty());
}

TEST(SessionOptions, PollTimingIsReadWholeOrNotAtAll)
{
    using Timing = SessionOptions::Timing;
    struct Case {
        const char* text;
        std::optional<std::pair<int, int>> want; // period, reply wait
    };
    // Without a second number the wait is derived: 600 / 3 = 200, while 2 / 3 rounds down to 0 and
    // is raised to 1. The longest period accepted is 60000.
    const Case cases[] = {
        {"60,30", std::make_pair(60, 30)},
        {"600", std::make_pair(600, 200)}, // the wait keeps its third of the period
        {"2", std::make_pair(2, 1)},       // never below 1 ms
        {"60,60", std::nullopt},           // the wait must end before the next poll
        {"60,0", std::nullopt},
        {"0", std::nullopt},
        {"60000,1", std::make_pair(60000, 1)},
        {"60001", std::nullopt},
        {"", std::nullopt},
        {"60,", std::nullopt},
        {" 60", std::nullopt},
        {"60,30,10", std::nullopt},
        {"-5", std::nullopt},
        {"99999999999999999999", std::nullopt}, // out of range, not wrapped
    };
    for (const auto& c : cases) {
        const std::optional<Timing> t = SessionOptions::parseTiming(c.text);
        // This must be fatal: the lines below dereference c.want, which is empty for the refused
        // texts.
        ASSERT_EQ(t.has_value(), c.want.has_value()) << c.text;
        if (t) {
            EXPECT_EQ(t->pollPeriodMs, c.want->first) << c.text;
            EXPECT_EQ(t->levelReplyWaitMs, c.want->second) << c.text;
            // The text has no field for collectMs, so parsing must leave it at its default.
            EXPECT_EQ(t->collectMs, Timing{}.collectMs) << c.text;
        }
    }
    ::setenv(SessionOptions::kPollVariable, "60,x", 1);
    const auto o = SessionOptions::fromEnvironment();
    EXPECT_EQ(o.timing.pollPeriodMs, Timing{}.pollPeriodMs);
    // The count of one also needs the other variables to be unset or valid, since each ignored
    // setting adds its own warning.
    ASSERT_EQ(o.warnings.size(), 1u);
    ::unsetenv(SessionOptions::kPollVariable);
}

} // namespace
