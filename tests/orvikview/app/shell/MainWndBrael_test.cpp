// The real brael under the real main window. brael never announces itself, yet losing it raises
// one "Core Broken" box; a brael started again gets the chosen card at once and reports a stream
// announced afterwards. Each case runs in a network namespace of its own, multicast on lo.
#define BRAEL_PROGRAM VELMORA_APP_DIR "/backends/braellib/brael"
#include "tests/braellib/BraelRig.h"
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"

namespace {

class MainWndBrael : public MainWndEndToEnd
{
protected:
    void SetUp() override
    {
        // Before the window's first socket: the link, brael and its announcements all live here.
        const std::string why = brael_rig::enterNetworkNamespace();
        if (!why.empty())
            GTEST_SKIP() << "no network namespace: " << why;
        MainWndEndToEnd::SetUp();
    }

    int coreBrokenBoxes() const { return boxTexts().count(QStringLiteral("Core Broken")); }

    // Kills the started brael (the last backend started) and waits until its loss is handled.
    void killBrael(std::size_t linksLeft)
    {
        const int pid = launcher().pids.back();
        ::kill(pid, SIGKILL);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return platform::processGone(pid) && wnd().server().linkCount() == linksLeft; }, 20000));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
};

TEST_F(MainWndBrael, LosingTheStreamBackendRaisesOneCoreBroken)
{
    ASSERT_NO_FATAL_FAILURE(install(Backend::Brael));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd().server().linkCount() == 1; }, 20000)) << "brael never linked";
    ASSERT_EQ(coreBrokenBoxes(), 0);

    ASSERT_NO_FATAL_FAILURE(killBrael(0));
    EXPECT_EQ(coreBrokenBoxes(), 1) << boxTexts().join(QStringLiteral(" | ")).toStdString();
    closeAndExpectBackendsEnd();
}

TEST_F(MainWndBrael, RestartedStreamBackendGetsTheCardAndReportsAStreamAnnouncedAfterwards)
{
    ASSERT_NO_FATAL_FAILURE(install(Backend::Sevra));
    ASSERT_NO_FATAL_FAILURE(install(Backend::Brael));
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {"TQ61W"}));
    // sevra's two links and brael's; the operator chooses the card 127.0.0.1 for a search.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd().server().linkCount() == 3; }, 20000));
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ61W"));
    ASSERT_NO_FATAL_FAILURE(killBrael(2));
    EXPECT_EQ(coreBrokenBoxes(), 1);

    // Started again from its folder: it is never told the card by any announcement of its own.
    ASSERT_TRUE(launcher().launch(BackendLauncher::braelPath(), workingDir()).started);
    ASSERT_TRUE(QTest::qWaitFor([&] { return wnd().server().linkCount() == 3; }, 20000)) << "brael never linked";
    std::vector<std::string> streams;
    QObject::connect(&wnd().server(), &rtSvr::onsigAES67Dev,
                     [&](const kyv::aes67ptr& s) { streams.push_back(s->devname); });
    brael_rig::Announcer announcer;
    const std::string sap =
        brael_rig::readFile(std::string(VELMORA_SOURCE_DIR) + "/tests/data/sap/ok_aes67_lf.sap");
    ASSERT_FALSE(sap.empty());
    // Announced again every 100 ms until the listener, opened at brael's next upkeep, hears it.
    QElapsedTimer since;
    since.start();
    const bool reported = QTest::qWaitFor(
        [&] {
            if (since.elapsed() >= 100) {
                announcer.send(sap);
                since.restart();
            }
            return !streams.empty();
        },
        20000);
    EXPECT_TRUE(reported) << "the stream announced after the restart was never reported";
    closeAndExpectBackendsEnd();
}

} // namespace
