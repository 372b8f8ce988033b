// Fixed-rate schedule on a clock the test moves: due times stay on the period's grid.
#include "backends/qimo/FixedRateSchedule.h"

#include <gtest/gtest.h>

#include <vector>

using qimo::FixedRateSchedule;

namespace {
constexpr int64_t kMs = 1000000;
} // namespace

TEST(FixedRateScheduleTest, NextTurnIsOnePeriodAfterTheLastDueTimeNotAfterTheTurn)
{
    struct Case {
        const char* why;
        int64_t doneAtMs; // when the turn due at 300 ms ended
        int64_t nextDueMs;
        int64_t skipped;
    };
    const Case cases[] = {
        {"on time", 300, 600, 0},
        {"a slow turn keeps the period", 340, 600, 0},
        {"just before the next is due", 599, 600, 0},
        {"ended exactly when the next was due: that one is missed", 600, 900, 1},
        {"two and a half periods late: two turns skipped, none bunched", 1050, 1200, 2},
        {"ended before it was due (the wait woke early)", 250, 600, 0},
    };
    for (const auto& c : cases) {
        FixedRateSchedule s(0, 300 * kMs);
        ASSERT_EQ(s.dueNs(), 300 * kMs) << c.why;
        EXPECT_FALSE(s.isDue(300 * kMs - 1)) << c.why;
        EXPECT_TRUE(s.isDue(300 * kMs)) << c.why;
        EXPECT_EQ(s.advance(c.doneAtMs * kMs), c.skipped) << c.why;
        EXPECT_EQ(s.dueNs(), c.nextDueMs * kMs) << c.why;
    }
}

TEST(FixedRateScheduleTest, ALoopOnAnInjectedClockKeepsThePeriodAndSkipsMissedTurns)
{
    // Turns start when due and last 40 ms, except one that hangs for 1000 ms.
    FixedRateSchedule s(5 * kMs, 300 * kMs);
    std::vector<int64_t> starts;
    int64_t skipped = 0;
    for (int turn = 0; turn < 8; ++turn) {
        const int64_t start = s.dueNs();
        starts.push_back(start / kMs);
        skipped += s.advance(start + (turn == 3 ? 1000 : 40) * kMs);
    }
    // 1205 hangs until 2205: the turns due at 1505, 1805 and 2105 are skipped, 2405 comes next.
    const std::vector<int64_t> expected = {305, 605, 905, 1205, 2405, 2705, 3005, 3305};
    EXPECT_EQ(starts, expected);
    EXPECT_EQ(skipped, 3);
}

TEST(FixedRateScheduleTest, APeriodBelowOneNanosecondCountsAsOne)
{
    FixedRateSchedule s(10, 0);
    EXPECT_EQ(s.periodNs(), 1);
    EXPECT_EQ(s.dueNs(), 11);
    EXPECT_EQ(s.advance(20), 9);
    EXPECT_EQ(s.dueNs(), 21);
}
