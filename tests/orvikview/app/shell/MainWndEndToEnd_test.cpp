// End to end on loopback: the real main window starts the real sevra, a network search on the
// card 127.0.0.1 finds two fake TQ units, the server holds their headers and parameters, and
// closing the window ends sevra.
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"

namespace {

TEST_F(MainWndEndToEnd, SearchFindsTwoUnitsThroughTheRealSevraAndClosingEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(install(Backend::Sevra));
    addTqUnit(fakes::TqModel::TQ508RW);
    addTqUnit(fakes::TqModel::TQ61W);
    ASSERT_NO_FATAL_FAILURE(start());

    // sevra announces its two lines once both of its links are up.
    ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {"TQ508RW", "TQ61W"}));
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ508RW"));
    ASSERT_NO_FATAL_FAILURE(netSearch("TQ61W"));

    // Both units are reported, with their full parameter report.
    ASSERT_TRUE(waitForHeaders(2)) << "units found: " << wnd().server().devices().size();
    EXPECT_EQ(wnd().server().devices().size(), 2u);
    for (const auto& h : wnd().server().devices()) {
        const std::string key = h->composeAddr();
        EXPECT_FALSE(h->vir) << key;
        EXPECT_FALSE(wnd().server().getPresetList(key).empty()) << key;
    }

    closeAndExpectBackendsEnd();
}

} // namespace
