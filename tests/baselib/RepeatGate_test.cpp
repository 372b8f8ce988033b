// Rate limit of repeated log lines on injected times: one line (or a kind's share) a window, the
// rest counted and handed back once the window has closed.
#include <gtest/gtest.h>

#include "backends/baselib/console_block.h"
#include "backends/baselib/repeat_gate.h"

using namespace std::chrono_literals;
using qimo::repeat_gate;

namespace {

const repeat_gate::clock::time_point t0{std::chrono::hours(1)};

} // namespace

TEST(RepeatGateTest, RepeatsInAWindowAreCountedAndReportedWithTheNextLine)
{
    repeat_gate gate(60s);
    struct Step {
        std::chrono::seconds at;
        const char* key;
        bool write;
        uint64_t suppressed;
        const char* why;
    };
    const Step steps[] = {
        {0s, "e", true, 0, "the first line of a key is written"},
        {1s, "e", false, 0, "a repeat in its window is counted"},
        {59s, "e", false, 0, "still in the window"},
        {1s, "f", true, 0, "another key has a window of its own"},
        {60s, "e", true, 2, "the window closed: written, with the two not written"},
        {61s, "e", false, 0, "a new window from the line that opened it"},
        {130s, "e", true, 1, "and so on"},
        {131s, "f", true, 0, "f's window closed with nothing suppressed"},
    };
    for (const auto& s : steps) {
        const auto v = gate.pass(s.key, 1, t0 + s.at);
        EXPECT_EQ(v.write, s.write) << s.why;
        EXPECT_EQ(v.suppressed, s.suppressed) << s.why;
    }
}

TEST(RepeatGateTest, AKindWritesItsShareAWindow)
{
    repeat_gate gate(60s);
    int written = 0;
    for (int i = 0; i < 100; ++i)
        written += gate.pass("new stream", 64, t0 + std::chrono::milliseconds(i)).write ? 1 : 0;
    EXPECT_EQ(written, 64);
    const auto v = gate.pass("new stream", 64, t0 + 60s);
    EXPECT_TRUE(v.write);
    EXPECT_EQ(v.suppressed, 36u);
}

TEST(RepeatGateTest, DueHandsBackClosedWindowsOnce)
{
    repeat_gate gate(60s);
    EXPECT_FALSE(gate.next_due());
    gate.pass("a", 1, t0);
    gate.pass("a", 1, t0 + 1s);
    gate.pass("a", 1, t0 + 2s);
    gate.pass("b", 1, t0 + 10s); // written, nothing to report
    ASSERT_TRUE(gate.next_due());
    EXPECT_EQ(*gate.next_due(), t0 + 60s); // only a window with suppressed lines is due
    EXPECT_TRUE(gate.due(t0 + 59s).empty());
    const auto due = gate.due(t0 + 60s);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due[0].key, "a");
    EXPECT_EQ(due[0].suppressed, 2u);
    EXPECT_TRUE(gate.due(t0 + 120s).empty()); // handed back once; b's window is forgotten too
    EXPECT_FALSE(gate.next_due());
    EXPECT_TRUE(gate.pass("a", 1, t0 + 121s).write); // a fresh window
}

TEST(RepeatGateTest, KeysPastTheLimitAreWrittenNotTracked)
{
    repeat_gate gate(60s, 2);
    gate.pass("a", 1, t0);
    gate.pass("b", 1, t0);
    EXPECT_TRUE(gate.pass("c", 1, t0).write);
    EXPECT_TRUE(gate.pass("c", 1, t0).write); // untracked: never held back
    EXPECT_FALSE(gate.pass("a", 1, t0).write);
    EXPECT_TRUE(gate.pass("d", 1, t0 + 61s).write); // closed quiet windows make room
    EXPECT_FALSE(gate.pass("d", 1, t0 + 62s).write);
}

TEST(RepeatGateTest, SuppressedTextNamesTheKindCountAndWindow)
{
    EXPECT_EQ(qimo::suppressed_text("ParseProto Error: msg:failed", 41, 60s),
              "(41 more lines of [ParseProto Error: msg:failed] not written in the last 60 s)");
}
