// tovik's run loop: a stop or a queued task wakes its wait, and a late clock skips the turns it
// missed instead of running them in a burst.
#include "backends/qimo/DeviceTable.h"
#include "backends/qimo/PortManager.h"
#include "backends/toviklib/session/PeriodicLoop.h"
#include "backends/toviklib/session/TovikSettings.h"
#include "backends/toviklib/session/lnbox.h"
#include "common/RtHeader.h"
#include "common/rtmsg_build.h"
#include "tests/support/FakeLnDevice.h"
#include "tests/support/LoopbackClaim.h"
#include "tests/support/PollUntil.h"
#include "tests/toviklib/ManualLnClock.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Runs the loop on a thread of its own; the destructor stops it and waits for it.
class LoopThread
{
public:
    explicit LoopThread(tovik::PeriodicLoop& loop)
        : m_loop(loop), m_done(std::async(std::launch::async, [&] { loop.run(); }))
    {
    }
    ~LoopThread()
    {
        m_loop.stop();
        m_done.wait();
    }
    // Bounded: a wait that a stop does not wake shows as false, not as a hang.
    bool endsWithin(std::chrono::milliseconds limit)
    {
        return fakes::pollUntil([&] { return m_done.wait_for(0ms) == std::future_status::ready; }, limit);
    }

private:
    tovik::PeriodicLoop& m_loop;
    std::future<void> m_done;
};

} // namespace

TEST(PeriodicLoop, AStopRightAfterTheStartEndsTheWaitAtOnce)
{
    // An hour between turns: a stop that did not wake the wait would hold the loop for an hour.
    for (int i = 0; i < 300; ++i) {
        tovik::PeriodicLoop loop;
        std::atomic<int> turns{0};
        loop.every(1h, [&] { ++turns; });
        LoopThread thread(loop);
        if (i % 2 == 1)
            std::this_thread::yield(); // now and then the stop comes once the loop waits
        loop.stop();
        ASSERT_TRUE(thread.endsWithin(10s)) << "run " << i;
        EXPECT_EQ(turns.load(), 0);
    }
}

TEST(PeriodicLoop, AQueuedTaskWakesTheWaitAndRunsOnTheLoopsThread)
{
    tovik::PeriodicLoop loop;
    loop.every(1h, [] {});
    LoopThread thread(loop);
    for (int i = 0; i < 50; ++i) {
        std::promise<std::thread::id> ran;
        loop.post([&] { ran.set_value(std::this_thread::get_id()); });
        auto id = ran.get_future();
        ASSERT_EQ(id.wait_for(10s), std::future_status::ready) << "task " << i;
        EXPECT_NE(id.get(), std::this_thread::get_id());
    }
    loop.stop();
    EXPECT_TRUE(thread.endsWithin(10s));
    bool ranLate = false;
    loop.post([&] { ranLate = true; });
    EXPECT_FALSE(ranLate) << "a stopped loop takes no task";
}

// On a clock that stands still until the test moves it: a jump over several periods runs the turn
// once and waits for the next slot of the grid.
TEST(PeriodicLoop, ALateClockSkipsMissedTurnsInsteadOfBunchingThem)
{
    ManualLnClock clock;
    const auto start = clock.now();
    tovik::PeriodicLoop loop(clock);
    std::atomic<int> polls{0}, upkeeps{0};
    loop.every(300ms, [&] { ++polls; });
    loop.every(1500ms, [&] { ++upkeeps; });
    LoopThread thread(loop);
    ASSERT_TRUE(fakes::pollUntil([&] { return clock.loopWaitAsked(start + 300ms); }));
    EXPECT_EQ(polls.load(), 0) << "nothing is due before the clock moves";

    clock.set(start + 300ms);
    ASSERT_TRUE(fakes::pollUntil([&] { return clock.loopWaitAsked(start + 600ms); }));
    EXPECT_EQ(polls.load(), 1);

    // 1000 ms: the slots at 600 and 900 were missed; one turn, then the slot at 1200.
    clock.set(start + 1000ms);
    ASSERT_TRUE(fakes::pollUntil([&] { return clock.loopWaitAsked(start + 1200ms); }));
    EXPECT_EQ(polls.load(), 2) << "missed turns are skipped, not run in a burst";
    EXPECT_EQ(loop.dueOf(0), start + 1200ms);
    EXPECT_EQ(upkeeps.load(), 0);

    // Both at 1500: each once, the poll on its grid (1800), the upkeep one period on (3000).
    clock.set(start + 1500ms);
    ASSERT_TRUE(fakes::pollUntil([&] { return upkeeps.load() == 1 && clock.loopWaitAsked(start + 1800ms); }));
    EXPECT_EQ(polls.load(), 3);
    EXPECT_EQ(loop.dueOf(1), start + 3000ms);
}

// A poll period of 0 is a turn every millisecond, not a loop that never waits.
TEST(PeriodicLoop, APeriodOfZeroIsOneMillisecond)
{
    ManualLnClock clock;
    const auto start = clock.now();
    tovik::PeriodicLoop loop(clock);
    std::atomic<int> turns{0};
    loop.every(0ms, [&] { ++turns; });
    LoopThread thread(loop);
    ASSERT_TRUE(fakes::pollUntil([&] { return clock.loopWaitAsked(start + 1ms); }));
    EXPECT_EQ(turns.load(), 0);
    clock.set(start + 1ms);
    ASSERT_TRUE(fakes::pollUntil([&] { return clock.loopWaitAsked(start + 2ms); }));
    EXPECT_EQ(turns.load(), 1);
}

namespace {

std::filesystem::path scratch(const char* what)
{
    return std::filesystem::temp_directory_path() /
           (std::string("velmora-lnloop-") + what + "-" + std::to_string(::getpid()));
}

} // namespace

// The box's own loop: the link dropping ends it at once, whenever it comes.
TEST(LnBoxRunLoop, TheLinkDroppingEndsTheLoopPromptly)
{
    tovik::applySettings(1, 3600 * 1000, 1); // an hour between polls
    const auto logs = scratch("stop");
    for (int i = 0; i < 20; ++i) {
        PortManager ports;
        qimo::DeviceTable table;
        tovik::LnOptions o;
        o.link.port = 1; // never connected: start() is not called
        o.logFolder = logs.string();
        lnbox box(o, ports, table);
        auto done = std::async(std::launch::async, [&] { return box.run(); });
        if (i % 2 == 1)
            std::this_thread::yield();
        box.onDisConnectted();
        ASSERT_TRUE(fakes::pollUntil([&] { return done.wait_for(0ms) == std::future_status::ready; }, 10s))
            << "run " << i;
        ports.stopAll([] {});
    }
    tovik::applySettings(1, 300, 1);
    std::error_code ec;
    std::filesystem::remove_all(logs, ec);
}

// The GUI choosing a card is queued work for the loop: the search starts at once, on a clock that
// never moves (so no upkeep could have been due).
TEST(LnBoxRunLoop, TheChosenCardWakesTheLoopForASearch)
{
    fakes::FakeLnDevice device([] {
        fakes::LnFakeUnit u;
        u.id = 5151;
        return u;
    }());
    ASSERT_TRUE(device.ok());
    fakes::LoopbackClaim local({10001});
    ManualLnClock clock;
    const auto logs = scratch("useip");
    PortManager ports;
    qimo::DeviceTable table;
    tovik::LnOptions o;
    o.link.port = 1;
    o.logFolder = logs.string();
    o.discovery = std::vector<qimo::DiscoveryTarget>{{device.ip(), fakes::FakeLnDevice::kPort}};
    o.bindIp = local.ip();
    auto box = std::make_unique<lnbox>(o, ports, table, clock);
    auto done = std::async(std::launch::async, [&] { return box->run(); });
    box->onReadUseIp(nlohmann::json::parse(rtmsg::buildUseIp(RtHeader(), local.ip())));
    EXPECT_TRUE(device.waitCount(16, 1, 10s)) << "the head search went out";
    box->onDisConnectted();
    ASSERT_TRUE(fakes::pollUntil([&] { return done.wait_for(0ms) == std::future_status::ready; }, 10s));
    ports.stopAll([] {});
    box.reset();
    std::error_code ec;
    std::filesystem::remove_all(logs, ec);
}
