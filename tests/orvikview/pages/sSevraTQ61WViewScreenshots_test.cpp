// Pictures of the TQ61W page for a person to check: every block page, the locked page, both
// bypass tables open beside the page, the Chinese texts and the hovered LED button.
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewFeedBack.h"
#include "orvikview/views/viewFir.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/pages/PageFixture.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace pagetest;

// Fills one TQ61W page with fixed, varied settings, then drives it into one state after another
// and saves what it looks like. fill() supplies the values through the page's setters; the tests
// add what a state needs, such as an unlock, a selected channel or an open table. Order matters,
// because a picture holds the state of that moment and later steps build on earlier ones. The
// assertions cover only whether the bypass tables are open.
class TQ61WScreenshots : public PageScreenshotTest<sSevraTQ61WView>
{
protected:
    void fill() override
    {
        page->resetChannels();
        page->setDb(-6.0, 0, true);
        // Frequencies grow by a factor of 1.55, from 25 at band 0 to about 17900 at band 15. Gains
        // alternate in sign and stay within 6: 2, -3, 4, -5, 6, then -2.
        for (int b = 0; b < 16; ++b) {
            const vwData::peq eq{uint8_t(b % 3 == 0 ? 1 : 0), float(25.0 * std::pow(1.55, b)),
                                 float((b % 2 ? -1 : 1) * (2 + b % 5)), 1.4f};
            page->setPeq(&eq, 0, b, true);
        }
        const vwData::hlpf_pair inHp{4, 40.0f};
        page->setHpf(&inHp, 0, true);
        page->setDelay(8.5, 0, true);
        page->setCompress({10.0f, 200.0f, -18.0f, 4.0f}, 0, true);
        page->setLimit({1.0f, 100.0f, -6.0f, 1.0f}, 0, true);
        page->setExpand({5.0f, 300.0f, -30.0f, 2.0f}, 0);
        page->setFeedback(2, 0);
        page->setNoiseGate({20, 200, -60.0f}, 0);
        page->setSigGen({1, 1000.0f, -20.0f}, 0);
        std::vector<float> taps(64, 0.0f);
        // The centre, 31.5, lies between taps 31 and 32, so the divisor is never zero. Those two
        // taps are the largest, at about 0.298.
        for (size_t i = 0; i < taps.size(); ++i)
            taps[i] = float(std::sin(0.4 * (double(i) - 31.5)) / (0.4 * (double(i) - 31.5)) * 0.3);
        page->setFir({taps}, 0);
        for (int ch = 0; ch < 2; ++ch) {
            page->setDb(-3.5 - ch, ch, false);
            page->setDelay(12.0 + ch, ch, false);
            // Adding ch keeps the two output curves apart: gains alternate 3 and -2 on output 0, 4
            // and -1 on output 1.
            for (int b = 0; b < 7; ++b) {
                const vwData::peq eq{1, float(60.0 * std::pow(2.4, b)), float((b % 2 ? -2 : 3) + ch), 1.0f};
                page->setPeq(&eq, ch, b, false);
            }
            const vwData::hlpf_pair hp{6, 80.0f}, lp{6, 16000.0f};
            page->setHpf(&hp, ch, false);
            page->setLpf(&lp, ch, false);
            page->setCompress({10.0f, 200.0f, -18.0f, 4.0f}, ch, false);
            page->setLimit({1.0f, 100.0f, -6.0f, 1.0f}, ch, false);
        }
        page->setMute(true, 1, false);
        page->setVoltage(true, -20, 0, true);
        page->setVoltage(false, -12, 0, false);
        page->setPresetList({"Speech", "Music", "NULL", "Live & Loud"});
        page->setArrayName("Hall");
        page->setUnitId(3);
        page->setDeviceName("TQ61W Balcony");
        page->setCurrentPreset(2);
        page->clearPresetAlarm();
        page->resetLed();
    }
};

using B = sSevraTQ61WView;

TEST_F(TQ61WScreenshots, EveryBlockPage)
{
    saveScreenshot(page->grab().toImage(), "tq61w_locked");
    const std::pair<uint8_t, const char*> inputs[] = {
        {B::InPeq, "tq61w_in_peq"},           {B::InDelay, "tq61w_in_delay"},   {B::InComp, "tq61w_in_comp"},
        {B::InLimit, "tq61w_in_limit"},       {B::InExpand, "tq61w_in_expand"}, {B::InFir, "tq61w_in_fir"},
        {B::InFeedback, "tq61w_in_feedback"}, {B::InNoise, "tq61w_in_noise"},   {B::InSigGen, "tq61w_in_siggen"}};
    for (const auto& [id, name] : inputs) {
        block(id);
        saveScreenshot(page->grab().toImage(), name);
    }
    // The output block buttons are hidden while the page is locked, so the unlock has to come
    // before the output pictures.
    unlock();
    page->selectChannel(1, false);
    const std::pair<uint8_t, const char*> outputs[] = {{B::OutDelay, "tq61w_out_delay"},
                                                       {B::OutPeq, "tq61w_out_peq"},
                                                       {B::OutComp, "tq61w_out_comp"},
                                                       {B::OutLimit, "tq61w_out_limit"}};
    for (const auto& [id, name] : outputs) {
        block(id);
        saveScreenshot(page->grab().toImage(), name);
    }
}

TEST_F(TQ61WScreenshots, BypassTablesStayOpenBesideThePage)
{
    // This fills the FIR cell of the input table, so the picture has a bypassed block to show.
    page->setFirBypass(true, 0);
    page->resetLed();
    emit page->findChild<QPushButton*>("pushButton_bypass_tbl_in")->released();
    dlgBypassRouteTbl* in = page->inBypassTable();
    ASSERT_TRUE(in->isVisible());
    in->move(page->mapToGlobal(QPoint(400, 60))); // nine columns wide
    block(B::InFir);                              // a block is edited while the table stays open
    emit page->inFeedback()->onSigLevel(0, 3);
    EXPECT_TRUE(in->isVisible());
    saveScreenshot(withWindow(in), "tq61w_bypass_in");
    in->close();

    unlock();
    // The bypass is set before the channel is selected, because the output view takes it over on
    // selection.
    page->setPeqBypass(true, 1, false);
    page->selectChannel(1, false);
    emit page->findChild<QPushButton*>("pushButton_bypass_tbl_out")->released();
    dlgBypassRouteTbl* out = page->outBypassTable();
    ASSERT_TRUE(out->isVisible());
    out->move(page->mapToGlobal(QPoint(700, 60)));
    // The returned picture is dropped; grabbing makes Qt finish the pending layout before the page
    // and table are saved together.
    page->grab();
    saveScreenshot(withWindow(out), "tq61w_bypass_out");
    out->close();
}

TEST_F(TQ61WScreenshots, ChineseAndLedHover)
{
    unlock();
    page->setChineseText();
    block(B::InComp);
    saveScreenshot(page->grab().toImage(), "tq61w_chinese");
    page->setEnglishText();
    QEvent enter(QEvent::Enter);
    // sendEvent delivers the event before it returns, so the next grab already shows the hovered
    // icon without a real pointer.
    QCoreApplication::sendEvent(page->findChild<QPushButton*>("pushButton_led"), &enter);
    saveScreenshot(page->grab().toImage(), "tq61w_led_hover");
}

} // namespace
