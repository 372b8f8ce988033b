// Discovery targets and bind address of the sessions, as tests and the program pass them.
#include "backends/sevralib/session/SessionOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using sevra::DiscoveryTarget;
using sevra::SessionOptions;

TEST(SessionOptions, DiscoveryTargetListsAreReadWhole)
{
    struct Case {
        const char* text;
        std::optional<std::vector<DiscoveryTarget>> want;
    };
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
    auto o = SessionOptions::fromEnvironment();
    EXPECT_EQ(o.discovery, (std::vector<DiscoveryTarget>{{"127.0.0.9", 4000}}));
    EXPECT_EQ(o.bindIp, "127.0.0.8");

    // A broken test setting must never fall back to the real multicast group.
    ::setenv(SessionOptions::kDiscoveryVariable, "127.0.0.9:x", 1);
    ::setenv(SessionOptions::kBindVariable, "eth0", 1);
    o = SessionOptions::fromEnvironment();
    EXPECT_TRUE(o.discovery.empty());
    EXPECT_TRUE(o.bindIp.empty());

    ::unsetenv(SessionOptions::kDiscoveryVariable);
    ::unsetenv(SessionOptions::kBindVariable);
    o = SessionOptions::fromEnvironment();
    EXPECT_EQ(o.discovery, (std::vector<DiscoveryTarget>{{"239.255.255.255", 9996}}));
    EXPECT_TRUE(o.bindIp.empty());
}

} // namespace
