// Backend server under faults: a restarted backend, links lost in a storm, oversized reports.
#include "tests/orvikview/RtSvrFixture.h"

namespace {

const std::string kA = "Speaker/TQ61W/10.0.0.5";

TEST_F(RtSvrTest, RestartedBackendGetsTheCardAndServesItsUnitsAgain)
{
    fakes::FakeBackend& first = connectBackend();
    const kyv::devheader_ptr dev = report(first, "TQ61W", "10.0.0.5", "Left");
    m_svr->useIp("127.0.0.1");
    waitFor([&] { return first.receivedWithCode(RtFid::UseIp).size() == 1; }, "card sent");

    first.close();
    waitFor([&] { return m_boxes.size() == 1; }, "Core Broken");
    EXPECT_EQ(dev->stat, 0);
    // Until a live link reports the unit again its commands go nowhere, and the log says so.
    m_svr->setMute(RtHeader(kA, 0, true, 1), true);
    EXPECT_TRUE(logHas(kA + " can't find socket..."));

    // The new process announces itself: it is told the card without the operator choosing again.
    fakes::FakeBackend& second = connectBackend();
    waitFor([&] { return second.receivedWithCode(RtFid::UseIp).size() == 1; }, "card sent again");
    EXPECT_EQ(second.receivedWithCode(RtFid::UseIp)[0].json["dt"], "127.0.0.1");

    m_signals.clear();
    ASSERT_TRUE(second.reportPhyHeader(fakes::FakeBackend::makeHeader("Speaker", "TQ61W", "10.0.0.5", "Left")));
    waitFor([&] { return dev->stat == 2; }, "unit online again");
    EXPECT_EQ(m_svr->deviceHeader(kA), dev); // the pages keep the record they hold
    EXPECT_TRUE(m_signals.lines().empty());
    m_svr->setMute(RtHeader(kA, 0, true, 1), false);
    waitFor([&] { return second.receivedWithCode(RtFid::Mute).size() == 1; }, "command on the new link");
    EXPECT_EQ(second.receivedWithCode(RtFid::Mute)[0].header.composeAddr, kA);
}

TEST_F(RtSvrTest, LostLinksLeaveTheListAndOnlyAnnouncedOnesBreakTheCore)
{
    const std::size_t before = m_svr->linkCount();
    for (int i = 0; i < 20; ++i) {
        fakes::FakeBackend silent(m_svr->serverPort());
        ASSERT_TRUE(silent.connect());
        waitFor([&] { return m_svr->linkCount() == before + 1; }, "link accepted");
        silent.close();
        waitFor([&] { return m_svr->linkCount() == before; }, "link removed");
    }
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_TRUE(logHas("disconnected"));

    fakes::FakeBackend& announced = connectBackend();
    announced.close();
    waitFor([&] { return m_boxes.size() == 1; }, "Core Broken");
    EXPECT_EQ(m_svr->linkCount(), before);
}

TEST_F(RtSvrTest, LossesWhileCoreBrokenIsOpenAreLoggedNotStacked)
{
    fakes::FakeBackend& first = connectBackend();
    std::vector<fakes::FakeBackend*> others;
    for (int i = 0; i < 5; ++i)
        others.push_back(&connectBackend());

    // The box's own loop runs while it is open: the other links drop during it.
    int depth = 0;
    int maxDepth = 0;
    int shown = 0;
    MsgBox::Override nested([&](const MsgBox::Request&) {
        ++shown;
        maxDepth = std::max(maxDepth, ++depth);
        if (shown == 1) {
            for (fakes::FakeBackend* b : others)
                b->close();
            spinUntil([&] { return m_svr->linkCount() == 0; });
        }
        --depth;
        return int(QMessageBox::Ok);
    });
    first.close();
    waitFor([&] { return shown > 0 && m_svr->linkCount() == 0; }, "all links handled");
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_TRUE(logHas("more link(s) lost while the box is open"));
}

TEST_F(RtSvrTest, OversizedMessagesAndArraysAreRefusedBeforeTheCache)
{
    fakes::FakeBackend& b = connectBackend();
    report(b, "TQ61W", "10.0.0.5", "Left");
    const RtHeader out0(kA, 0, false, 1);

    // Over the cap (each name byte is a number of up to four characters): dropped unparsed.
    const std::string huge = rtmsg::buildPresetList(RtHeader(kA), {std::string(rtSvr::kMaxMessageBytes / 3, 'n')});
    ASSERT_GT(huge.size(), rtSvr::kMaxMessageBytes);
    ASSERT_TRUE(b.sendInChunks(huge, 1 << 16, [&] { settle(b); }));
    settle(b);
    EXPECT_TRUE(m_svr->getPresetList(kA).empty());
    EXPECT_TRUE(logHas("1048576")) << "the cap named in the log";

    struct Case {
        const char* what;
        std::string text;
        const char* logged;
    };
    const Case cases[] = {
        {"route row past the channel count", rtmsg::buildRoute(out0, std::vector<float>(257, 1.0f)),
         "route row of 257 entries"},
        {"preset list past the preset numbers",
         rtmsg::buildPresetList(RtHeader(kA), std::vector<std::string>(256, "p")), "preset list of 256 entries"},
        {"FIR past the maximum taps",
         rtmsg::buildFir(out0,
                         [] {
                             rtmsg::FirParam f;
                             f.coefs.assign(1025, 0.5f);
                             return f;
                         }()),
         "FIR coefficients of 1025 entries"},
        {"meters past both sides' channels",
         rtmsg::buildVoltage(RtHeader(kA), std::vector<rtmsg::MeterEntry>(513, rtmsg::MeterEntry{false, 1, 0, 0})),
         "meter list of 513 entries"},
    };
    m_signals.clear();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sendAndSettle(b, c.text);
        EXPECT_TRUE(logHas(c.logged));
    }
    EXPECT_TRUE(m_svr->getRoute(out0).empty());
    EXPECT_TRUE(m_svr->getPresetList(kA).empty());
    EXPECT_TRUE(m_svr->getFir(out0).coefs.empty());
    EXPECT_EQ(m_signals.size(), 0u);

    // At the bounds the reports are taken.
    sendAndSettle(b, rtmsg::buildRoute(out0, std::vector<float>(256, 1.0f)));
    sendAndSettle(b, rtmsg::buildPresetList(RtHeader(kA), std::vector<std::string>(255, "p")));
    EXPECT_EQ(m_svr->getRoute(out0).size(), 256u);
    EXPECT_EQ(m_svr->getPresetList(kA).size(), 255u);
}

} // namespace
