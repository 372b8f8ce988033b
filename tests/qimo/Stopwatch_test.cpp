// Steady-clock stopwatch and the link endpoint's port variable.
#include "backends/qimo/LinkEndpoint.h"
#include "backends/qimo/Stopwatch.h"

#include <gtest/gtest.h>

#include <cstdlib>

using qimo::LinkEndpoint;
using qimo::Stopwatch;

TEST(StopwatchTest, MeasuresFromItsStartStamp)
{
    const Stopwatch fresh = Stopwatch::start(1.0);
    EXPECT_FALSE(fresh.expired());
    EXPECT_GE(fresh.elapsedSeconds(), 0.0);

    // A stamp two seconds back reads about two seconds, whatever the clock's epoch.
    const Stopwatch old{1.5, Stopwatch::nowNs() - 2'000'000'000};
    // A lower bound is enough, as time passes between taking the stamp and reading it.
    EXPECT_GE(old.elapsedSeconds(), 2.0);
    // Two seconds have passed against a limit of 1.5.
    EXPECT_TRUE(old.expired());

    // The original is const, so a copy is restarted. Restart replaces both the stamp and the
    // limit, here 1.5 by 1.0.
    Stopwatch w = old;
    w.restart(1.0);
    EXPECT_FALSE(w.expired());
    EXPECT_EQ(w.limitSeconds, 1.0);

    // A zero limit has always expired.
    EXPECT_TRUE(Stopwatch::start(0.0).expired());
}

TEST(LinkEndpointTest, PortTextMustBeAWholePortNumber)
{
    struct Case {
        const char* text;
        std::optional<uint16_t> port;
    };
    // The rows stand on both sides of the range 1 to 65535. Cut to 16 bits, 65536 would be 0.
    // Signs, spaces and trailing letters are refused, not skipped.
    const Case cases[] = {
        {"6666", 6666},          {"1", 1},
        {"65535", 65535},        {"0", std::nullopt},
        {"65536", std::nullopt}, {"", std::nullopt},
        {"-1", std::nullopt},    {"66a", std::nullopt},
        {" 6666", std::nullopt}, {"6666 ", std::nullopt},
        {"+6666", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinkEndpoint::parsePort(c.text), c.port) << '"' << c.text << '"';
}

TEST(LinkEndpointTest, EnvironmentMovesOnlyThePort)
{
    ::unsetenv(LinkEndpoint::kPortVariable);
    // The variable is read again at each call, so the changes further down take effect without a
    // restart.
    EXPECT_EQ(LinkEndpoint::fromEnvironment().port, 6666);
    EXPECT_EQ(LinkEndpoint::fromEnvironment().address, "127.0.0.1");

    ::setenv(LinkEndpoint::kPortVariable, "41234", 1);
    EXPECT_EQ(LinkEndpoint::fromEnvironment().port, 41234);
    EXPECT_EQ(LinkEndpoint::fromEnvironment().address, "127.0.0.1");

    // Capturing has to start before the call that prints.
    testing::internal::CaptureStderr();
    ::setenv(LinkEndpoint::kPortVariable, "not-a-port", 1);
    // An unusable value falls back to the default port, and the message names the variable.
    EXPECT_EQ(LinkEndpoint::fromEnvironment().port, 6666);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("VELMORA_LINK_PORT"), std::string::npos);
    ::unsetenv(LinkEndpoint::kPortVariable);
}
