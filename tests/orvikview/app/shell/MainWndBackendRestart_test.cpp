// A backend killed under the real main window and started again: the window hands the new sevra
// the chosen card, a search finds the unit again, and a command reaches the unit through the new
// link.
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"

namespace {

std::size_t ledRequests(const fakes::FakeTqUnit& unit)
{
    std::size_t n = 0;
    for (const auto& r : unit.requests())
        n += r.port == fakes::FakeTqUnit::kLedPort ? 1 : 0;
    return n;
}

TEST_F(MainWndEndToEnd, UnitsAreFoundAgainAndControlledThroughTheRestartedSevra)
{
    ASSERT_NO_FATAL_FAILURE(install(Backend::Sevra));
    fakes::FakeTqUnit& unit = addTqUnit(fakes::TqModel::TQ61W);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {"TQ61W"}));
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ61W"));
    auto online = [&]() {
        const auto devices = wnd().server().devices();
        return devices.size() == 1 && (*devices.begin())->stat == 2;
    };
    ASSERT_TRUE(QTest::qWaitFor(online, 30000)) << "units found: " << wnd().server().devices().size();
    const kyv::devheader_ptr dev = *wnd().server().devices().begin();
    const std::string key = dev->composeAddr();

    // The backend dies: its unit goes offline and the operator is told.
    bool keyAgain = false;
    QObject::connect(&wnd().server(), &rtSvr::onsigSupportNetKey,
                     [&](const std::string& k) { keyAgain |= k == "TQ61W"; });
    const int first = launcher().pids[0];
    ::kill(first, SIGKILL);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return platform::processGone(first) && dev->stat == 0; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&]() { return !boxTexts().isEmpty(); }, 5000));

    // Started again, it gets the card as soon as it announces itself; one search finds the unit.
    ASSERT_TRUE(launcher().launch(BackendLauncher::sevraPath(), workingDir()).started);
    ASSERT_EQ(launcher().pids.size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor([&]() { return keyAgain; }, 20000));
    const std::size_t searchesBefore = unit.requests().size();
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ61W"));
    ASSERT_TRUE(QTest::qWaitFor(online, 30000)) << "the unit was not found again";
    EXPECT_GT(unit.requests().size(), searchesBefore);
    EXPECT_EQ(wnd().server().deviceHeader(key), dev);
    EXPECT_EQ(wnd().netSearchMenu()->actions().size(), 2); // TQ508RW and TQ61W, once each

    wnd().server().setLed(key, true);
    EXPECT_TRUE(QTest::qWaitFor([&]() { return ledRequests(unit) >= 1; }, 10000))
        << "the command did not reach the unit";

    closeAndExpectBackendsEnd();
}

} // namespace
