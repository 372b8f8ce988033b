// End to end on loopback: the real main window starts the real tovik, a network search on the
// card 127.0.0.1 and a serial search find a fake LN57 on UDP and a fake LN93 on a pty, the server
// holds their headers and preset lists, and closing the window ends tovik.
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"

namespace {

TEST_F(MainWndEndToEnd, SearchesFindAnLn57AndAnLn93ThroughTheRealTovikAndClosingEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(install(Backend::Tovik));
    fakes::LnFakeUnit spec57;
    spec57.id = 5757;
    spec57.type = 0x48;
    spec57.name = "GUI LN57";
    addLnUnit(spec57);
    fakes::LnFakeUnit spec93;
    spec93.id = 9393;
    spec93.type = 0x88;
    spec93.name = "GUI LN93";
    addLnBus({spec93});
    ASSERT_NO_FATAL_FAILURE(start());

    const QString ln57Key = QStringLiteral("\u03a3c5700"), ln93Key = QStringLiteral("\u03a3c9300");
    ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {ln57Key}));
    ASSERT_TRUE(waitForSearchKeys(wnd().uartSearchMenu(), {ln93Key}));
    ASSERT_NO_FATAL_FAILURE(netSearch(ln57Key));
    ASSERT_NO_FATAL_FAILURE(uartSearch(ln93Key));

    const std::string a57 = "Digital Processor/\xCE\xA3"
                            "c5700/5757",
                      a93 = "Digital Processor/\xCE\xA3"
                            "c9300/9393";
    ASSERT_TRUE(QTest::qWaitFor(
        [&]() {
            return wnd().server().getPresetList(a57).size() == 50 && wnd().server().getPresetList(a93).size() == 50;
        },
        30000))
        << "devices found: " << wnd().server().devices().size();
    for (const auto& key : {a57, a93}) {
        const auto h = wnd().server().deviceHeader(key);
        ASSERT_TRUE(h) << key;
        EXPECT_FALSE(h->vir) << key;
    }
    EXPECT_EQ(wnd().server().deviceHeader(a57)->ic, 4);
    EXPECT_EQ(wnd().server().deviceHeader(a93)->oc, 8);

    closeAndExpectBackendsEnd();
}

} // namespace
