// Rate limit of repeated log lines: the first of a run goes out, the rest are counted, and the
// count goes out with the next line let through.
#include "backends/toviklib/session/LogRepeatLimit.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::chrono_literals;
using tovik::LogRepeatLimit;

// The steps share one limiter, so their order matters: each result depends on the hits before it.
// Time is passed to hit(), so no step has to sleep.
TEST(LogRepeatLimit, OneLinePerWindowThenTheCountOfThoseHeldBack)
{
    const auto t0 = LogRepeatLimit::Clock::time_point(1h);
    struct Step {
        const char* why;
        const char* key;
        std::chrono::milliseconds at;
        bool write;
        std::size_t suppressed;
    };
    // A window runs from the last line written, and held lines do not extend it: 9999 ms is held,
    // 10000 ms goes out. A held step reports 0 itself; its count comes with the next line written.
    const Step steps[] = {
        {"the first line of a kind goes out", "flood A", 0ms, true, 0},
        {"a repeat within the window is held back", "flood A", 10ms, false, 0},
        {"and another", "flood A", 9999ms, false, 0},
        {"another kind is not held back by the first", "flood B", 20ms, true, 0},
        {"after the window: out, with the two held back", "flood A", 10000ms, true, 2},
        {"the window starts again from that line", "flood A", 15000ms, false, 0},
        {"a quiet spell: out, with the one held back", "flood A", 60000ms, true, 1},
        {"nothing held back since: no count", "flood A", 80000ms, true, 0},
    };
    LogRepeatLimit limit(10s);
    for (const auto& s : steps) {
        const auto v = limit.hit(s.key, t0 + s.at);
        EXPECT_EQ(v.write, s.write) << s.why;
        EXPECT_EQ(v.suppressed, s.suppressed) << s.why;
    }
}

// All hits fall within 10 s, so a repeated key is written only if its entry was dropped. Room is
// for 3 keys. The held hit at 3 ms still refreshes a, leaving b (1 ms) the oldest when d arrives.
// When b returns it takes the place of c (2 ms), so a is still held at 6 ms.
TEST(LogRepeatLimit, ManyKindsCostBoundedMemoryAndTheQuietestGivesWay)
{
    const auto t0 = LogRepeatLimit::Clock::time_point(1h);
    LogRepeatLimit limit(10s, 3);
    EXPECT_TRUE(limit.hit("a", t0).write);
    EXPECT_TRUE(limit.hit("b", t0 + 1ms).write);
    EXPECT_TRUE(limit.hit("c", t0 + 2ms).write);
    EXPECT_FALSE(limit.hit("a", t0 + 3ms).write) << "a is fresh again";
    EXPECT_TRUE(limit.hit("d", t0 + 4ms).write) << "b, the quietest, gave way";
    EXPECT_TRUE(limit.hit("b", t0 + 5ms).write) << "b is new again";
    EXPECT_FALSE(limit.hit("a", t0 + 6ms).write) << "a kept its place";
}
