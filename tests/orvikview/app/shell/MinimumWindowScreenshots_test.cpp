// Pictures of the device pages in the main window at its smallest, English and Chinese, for a
// person to check that every label is whole and every channel within reach (the strips scroll).
#include "tests/orvikview/MainWndLookup.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/app/shell/MinimumWindowFixture.h"

namespace {

using namespace minwnd;

TEST_F(MinimumWindow, DevicePagesAtTheMinimumSizeInBothLanguages)
{
    loadUnits();
    const std::pair<int, const char*> pages[] = {
        {MainWnd::TQ61WSlot, "tq61w"}, {MainWnd::TQ508RWSlot, "tq508rw"}, {MainWnd::LnSlot, "ln93"}};
    for (const char* lang : {"english", "chinese"}) {
        act(*m_wnd, lang == std::string("english") ? "actionEnglish" : "actionChinese")->trigger();
        for (const auto& [slot, name] : pages) {
            show(slot);
            saveScreenshot(m_shell->grab().toImage(), QStringLiteral("minimum_%1_%2").arg(name, lang));
        }
    }
}

} // namespace
