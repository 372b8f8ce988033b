// TQ508RW device page: its signals, construction, selection, block buttons, throttled and
// immediate edits, bypass tables, setters, unlock and the two languages.
#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/controls/q_push_finger.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewDelayItem.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPusherItem.h"
#include "orvikview/views/viewPushers.h"
#include "tests/orvikview/pages/PageFixture.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace pagetest;

class TQ508RWPage : public PageTest<sSevraTQ508RWView>
{
protected:
    TQ508RWPage() : PageTest({1100, 700}) {}
};

// The whole list is compared, so order counts too: a new signal has to be added here at the place
// where the class declares it.
TEST_F(TQ508RWPage, DeclaresTheTwentyThreeSignalsInOrderAndNoSlots)
{
    const char* expected[] = {"onsigReturn",       "onsigSaveToPc",   "onsigLoadFromPc",   "onsigDeviceRename",
                              "onsigPresetSave",   "onsigPresetCall", "onsigPresetRemove", "onsigPresetSaveas",
                              "onsigPresetRename", "onsigMute",       "onsigSolo",         "onsigInverse",
                              "onsigDb",           "onsigDelay",      "onsigCompress",     "onsigLimit",
                              "onsigPeq",          "onsigHpf",        "onsigLpf",          "onsigPeqBypass",
                              "onsigDelayBypass",  "onsigCompBypass", "onsigLimitBypass"};
    int slotCount = 0;
    const QStringList names = declaredSignals(page.get(), &slotCount);
    QStringList want;
    for (const char* e : expected)
        want << e;
    EXPECT_EQ(names, want);
    EXPECT_EQ(slotCount, 0);
    EXPECT_EQ(page->objectName(), "sSevraTQ508RWView");
}

// The lock hides output controls in two ways: block buttons 1 to 4 and the bypass button
// disappear, while the output fader stays in its row but is disabled. Unlocking brings all of them
// back without a page signal.
TEST_F(TQ508RWPage, LockedPageShowsOnlyTheInputSideUntilUnlocked)
{
    Boxes boxes;
    viewBtnlist* b = page->blockButtons();
    EXPECT_TRUE(shown(b->button(0)));
    for (uint8_t id : {1, 2, 3, 4})
        EXPECT_FALSE(shown(b->button(id))) << int(id);
    EXPECT_EQ(b->caption(0)->text(), "In PEQ&HLPF");
    EXPECT_EQ(page->currentBlock(), 0);
    EXPECT_TRUE(page->inStrip()->item(0)->finger()->enable_func());
    EXPECT_FALSE(page->outStrip()->item(0)->finger()->enable_func()); // shaded, still in the row
    EXPECT_TRUE(shown(page->outStrip()->item(0)));
    auto* outBypass = page->findChild<QPushButton*>("pushButton_bypass_tbl_out");
    EXPECT_FALSE(shown(outBypass));
    EXPECT_FALSE(shown(page->findChild<QLabel*>("label_outbypass_2")));

    unlock();
    for (uint8_t id : {0, 1, 2, 3, 4})
        EXPECT_TRUE(shown(b->button(id))) << int(id);
    EXPECT_TRUE(page->outStrip()->item(0)->finger()->enable_func());
    EXPECT_TRUE(shown(outBypass));
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ508RWPage, BlockButtonsSwitchTheSideWithoutAPageSignal)
{
    unlock();
    page->selectFirstChannel();
    EXPECT_TRUE(page->isIn());
    // Button numbers are block numbers: 0 is the input equaliser, and 1 to 4 are the output's
    // delay, equaliser, compressor and limiter. Pressing one of the other side's blocks also
    // selects that side's channel.
    emit page->blockButtons()->button(1)->released(); // "Out Delay" while input A is selected
    EXPECT_FALSE(page->isIn());
    EXPECT_EQ(page->outIndex(), 0);
    EXPECT_EQ(page->currentBlock(), 1);

    emit page->blockButtons()->button(3)->released(); // same side: only the page changes
    EXPECT_EQ(page->currentBlock(), 3);
    EXPECT_FALSE(page->isIn());

    emit page->blockButtons()->button(0)->released();
    EXPECT_TRUE(page->isIn());
    EXPECT_EQ(page->currentBlock(), 0);

    // A fader selection on the output side moves to its first block.
    emit page->outStrip()->item(0)->finger()->sig_selectted(true);
    EXPECT_FALSE(page->isIn());
    // Selecting an output fader opens the equaliser, block 2, although the delay has the lower
    // number 1.
    EXPECT_EQ(page->currentBlock(), 2);
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ508RWPage, DelayIsSentInSamplesAtFortyEightKilohertz)
{
    struct Case {
        double ms;
        int32_t samples;
    };
    // Milliseconds times 48, with the fraction dropped: 10.5 gives 504, 0.01 gives 0.48 and so 0,
    // 0.0209 gives 1.0032 and so 1. -0.05 gives -2.4 and so -2, which rules out rounding down.
    const Case cases[] = {{10.5, 504}, {0.01, 0}, {0.0, 0}, {500.0, 24000}, {0.0209, 1}, {-0.05, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(sSevraTQ508RWView::delaySamples(c.ms), c.samples) << c.ms;
    // A product too large for the field stops at the largest int32_t instead of overflowing.
    EXPECT_EQ(sSevraTQ508RWView::delaySamples(1e300), std::numeric_limits<int32_t>::max());

    // The last argument says whether the control is still pressed. Neither edit is pressed, so
    // both go out although they follow each other at once, and a delay of 0 samples is sent like
    // any other.
    emit page->outDelay()->onSigDelayMs(0, 10.5, false);
    emit page->outDelay()->onSigDelayMs(0, 0.01, false);
    QSignalSpy& d = (*sig)["onsigDelay"];
    ASSERT_EQ(d.count(), 2);
    EXPECT_EQ(d.at(0).at(0).toInt(), 0);
    EXPECT_FALSE(d.at(0).at(1).toBool());
    EXPECT_EQ(d.at(0).at(2).value<vwData::delay>().samples, 504);
    EXPECT_EQ(d.at(0).at(2).value<vwData::delay>().flag, 0);
    EXPECT_EQ(d.at(1).at(2).value<vwData::delay>().samples, 0);
}

TEST_F(TQ508RWPage, CompressorThresholdIsHeldWhilePressedAndSentOnRelease)
{
    vwData::drc drc;
    drc.threshold = -20.0f;
    emit page->outComp()->onSigData(0, drc, false); // an earlier send of -20 dB
    // With the timer stopped, the hold below cannot come from the sending period, only from the
    // value.
    page->sendTimer()->stop();                      // its period is over
    drc.threshold = -20.5f;
    // Half a decibel away from the last value sent does not go out while pressed. The release
    // sends the same value whatever the distance, so the device ends up with the final setting.
    emit page->outComp()->onSigData(0, drc, true);
    QSignalSpy& c = (*sig)["onsigCompress"];
    ASSERT_EQ(c.count(), 1);
    emit page->outComp()->onSigData(0, drc, false);
    ASSERT_EQ(c.count(), 2);
    EXPECT_FLOAT_EQ(c.at(1).at(2).value<vwData::drc>().threshold, -20.5f);
    EXPECT_FALSE(c.at(1).at(1).toBool());

    // The limiter's ratio never counts while pressed; its release does.
    page->sendTimer()->stop();
    // drc keeps the -20.5 dB the compressor has just sent, so the ratio is the only field that
    // changes.
    drc.ratio = 10.0f;
    emit page->outLimit()->onSigData(0, drc, true);
    EXPECT_EQ((*sig)["onsigLimit"].count(), 0);
    emit page->outLimit()->onSigData(0, drc, false);
    EXPECT_EQ((*sig)["onsigLimit"].count(), 1);
}

TEST_F(TQ508RWPage, FaderEditsCarryTheirSide)
{
    unlock();
    emit page->outStrip()->item(0)->finger()->sig_checked_mute(true);
    emit page->inStrip()->item(0)->finger()->sig_checked_interved(true);
    emit page->outStrip()->item(0)->finger()->sig_checked_solo(true);
    QSignalSpy& mute = (*sig)["onsigMute"];
    ASSERT_EQ(mute.count(), 1);
    // The arguments are channel, side (true for the input) and new state.
    EXPECT_EQ(mute.at(0), (QList<QVariant>{0, false, true}));
    ASSERT_EQ((*sig)["onsigInverse"].count(), 1);
    EXPECT_TRUE((*sig)["onsigInverse"].at(0).at(1).toBool());
    // The solo press on the output fader above gives no page signal.
    EXPECT_EQ((*sig)["onsigSolo"].count(), 0);

    // The last level is shared by both strips.
    emit page->inStrip()->item(0)->finger()->sig_db_changed(-10.0, false);
    // Takes the sending period out of the test, so that only the level decides.
    page->sendTimer()->stop();
    // -10.5 on the output is held back because it is compared with the -10.0 the input has just
    // sent. With a separate level for each strip there would be nothing close to compare it with.
    emit page->outStrip()->item(0)->finger()->sig_db_changed(-10.5, true);
    QSignalSpy& db = (*sig)["onsigDb"];
    ASSERT_EQ(db.count(), 1);
    EXPECT_EQ(db.at(0), (QList<QVariant>{0, true, -10.0}));
    // One mute, one inverse and one level.
    EXPECT_EQ(sig->total(), 3);
}

TEST_F(TQ508RWPage, EqualiserEditsAreThrottledPerSide)
{
    vwData::peq eq;
    eq.freq = 1000.0f;
    eq.gain = 3.0f;
    // Not pressed, so it is sent at once. The arguments that follow are channel, side, band and
    // the band's values.
    emit page->inPeq()->onsigPeqChanged(0, 2, eq, false);
    QSignalSpy& p = (*sig)["onsigPeq"];
    ASSERT_EQ(p.count(), 1);
    EXPECT_TRUE(p.at(0).at(1).toBool());
    EXPECT_EQ(p.at(0).at(2).toInt(), 2);
    EXPECT_FLOAT_EQ(p.at(0).at(3).value<vwData::peq>().gain, 3.0f);
    page->sendTimer()->stop();
    // Frequency and gain still equal those the input side has just sent, so Q is the only new
    // value.
    eq.q = 5.0f; // Q alone never passes while pressed
    emit page->outPeq()->onsigPeqChanged(0, 5, eq, true);
    EXPECT_EQ(p.count(), 1);

    vwData::hlpf_pair hp{1, 25.0f};
    page->sendTimer()->stop();
    // Being pressed does not hold back every edit: this 25 Hz high-pass waits for its release,
    // while the 18000 Hz low-pass further down goes out still pressed.
    emit page->outPeq()->onsigHpfChanged(0, hp, true);
    EXPECT_EQ((*sig)["onsigHpf"].count(), 0);
    emit page->outPeq()->onsigHpfChanged(0, hp, false);
    ASSERT_EQ((*sig)["onsigHpf"].count(), 1);
    EXPECT_FALSE((*sig)["onsigHpf"].at(0).at(1).toBool());
    vwData::hlpf_pair lp{2, 18000.0f};
    page->sendTimer()->stop();
    emit page->inPeq()->onsigLpfChanged(0, lp, true);
    ASSERT_EQ((*sig)["onsigLpf"].count(), 1);
    EXPECT_TRUE((*sig)["onsigLpf"].at(0).at(1).toBool());
}

TEST_F(TQ508RWPage, BypassSignalComesBeforeTheOverlay)
{
    unlock();
    // Starts as true so that the check below also fails if the signal never comes. The handler
    // runs inside the emit, so it sees the view as it is at that moment.
    bool overlayAtSignal = true;
    QObject::connect(page.get(), &sSevraTQ508RWView::onsigCompBypass, page.get(),
                     [&](int, bool, bool) { overlayAtSignal = page->outComp()->bypass(); });
    emit page->outBypassTable()->onsig_bypass_changed(0, sSevraTQ508RWView::OutComp, true);
    QSignalSpy& comp = (*sig)["onsigCompBypass"];
    ASSERT_EQ(comp.count(), 1);
    EXPECT_EQ(comp.at(0), (QList<QVariant>{0, false, true}));
    EXPECT_FALSE(overlayAtSignal);
    EXPECT_TRUE(page->outComp()->bypass());

    struct Case {
        int block;
        const char* signal;
    };
    // Block 3, the compressor, is left out because it was tested above.
    for (const Case& c : {Case{1, "onsigDelayBypass"}, Case{2, "onsigPeqBypass"}, Case{4, "onsigLimitBypass"}}) {
        emit page->outBypassTable()->onsig_bypass_changed(0, c.block, true);
        EXPECT_EQ((*sig)[c.signal].count(), 1) << c.signal;
    }
    EXPECT_TRUE(page->outDelay()->row(0)->bypass());
    EXPECT_TRUE(page->outLimit()->bypass());
    EXPECT_TRUE(page->outPeq()->bypass());
    emit page->outBypassTable()->onsig_bypass_changed(0, 0, true); // not an output block
    emit page->inBypassTable()->onsig_bypass_changed(0, 3, true);  // the input table knows block 0 only
    // Still the compressor, delay, equaliser and limiter: the two wrong block numbers added
    // nothing.
    EXPECT_EQ(sig->total(), 4);
    emit page->inBypassTable()->onsig_bypass_changed(0, 0, true);
    // Both sides share this signal: the first came from the output's block 2, the second from the
    // input's block 0, and only the side argument tells them apart.
    EXPECT_EQ((*sig)["onsigPeqBypass"].count(), 2);
    EXPECT_TRUE((*sig)["onsigPeqBypass"].at(1).at(1).toBool());
    EXPECT_TRUE(page->inPeq()->bypass());
}

TEST_F(TQ508RWPage, BypassSettersChangeOnlyTheTableUntilTheSideIsSelected)
{
    page->selectFirstChannel();
    // The arguments are state, channel and side. The input is selected here, so the output views
    // keep their old look until selectChannel() below copies the table's state to them.
    page->setPeqBypass(true, 0, false);
    page->setCompBypass(true, 0);
    EXPECT_TRUE(page->outBypassTable()->isBypassed(0, sSevraTQ508RWView::OutPeq));
    EXPECT_FALSE(page->inBypassTable()->isBypassed(0, sSevraTQ508RWView::InPeq));
    EXPECT_FALSE(page->outPeq()->bypass());
    page->selectChannel(0, false);
    EXPECT_TRUE(page->outPeq()->bypass());
    EXPECT_TRUE(page->outComp()->bypass());
    // Never set in the table, so selecting the side must not turn it on.
    EXPECT_FALSE(page->outLimit()->bypass());
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ508RWPage, SettersFillTheViewsAndIgnoreChannelsThePageLacks)
{
    Boxes boxes;
    page->setMute(true, 0, true);
    page->setDb(-12.0, 0, false);
    page->setVoltage(true, 236, 0, true); // the unit's signed meter byte: -20
    EXPECT_TRUE(page->inStrip()->isMute(0));
    EXPECT_DOUBLE_EQ(page->outStrip()->db(0), -12.0);
    EXPECT_EQ(page->inStrip()->volume(0), -20);
    // Set by the first argument of setVoltage() above.
    EXPECT_TRUE(page->inStrip()->item(0)->finger()->drc());

    vwData::peq eq{1, 250.0f, -4.0f, 2.0f};
    page->setPeq(eq, 0, 5, false);
    EXPECT_EQ(page->outPeq()->peq(0, 5), eq);
    page->setHpf({4, 80.0f}, 0, true);
    EXPECT_EQ(page->inPeq()->hpf(0), (vwData::hlpf_pair{4, 80.0f}));
    page->setDelay(12.0, 0);
    EXPECT_DOUBLE_EQ(page->outDelay()->delayMs(0), 12.0);
    vwData::drc drc{5.0f, 200.0f, -10.0f, 4.0f};
    // Channel -1 is accepted: the record lands in channel 0 and nothing is logged.
    page->setCompress(drc, -1);
    EXPECT_EQ(page->outComp()->m_items.at(0), drc);
    page->setLimit(drc, 0);
    EXPECT_EQ(page->outLimit()->m_items.at(0), drc);
    EXPECT_TRUE(boxes.logs.isEmpty()) << boxes.logs.join('\n').toStdString();

    // From here on each call names something the page lacks. It has one channel on each side, so
    // index 1 is already too high; bands run from 0 to 3 on the input and 0 to 5 on the output, so
    // 4 and 6 are the first ones outside.
    page->setMute(true, 1, true);
    page->setPeq(eq, 0, 4, true); // the input has four bands
    page->setPeq(eq, 0, 6, false);
    page->setCompress(drc, 1);
    page->setDelayBypass(true, 3);
    page->setVoltage(true, 10, 2, false);
    // One line for each of the six refused calls, so a bad index leaves a trace but changes
    // nothing.
    EXPECT_EQ(boxes.logs.size(), 6);
    EXPECT_FALSE(page->inStrip()->isMute(1));
    // Setters stay silent; if they signalled, values loaded into the page would go out again as
    // edits.
    EXPECT_EQ(sig->total(), 0);

    page->resetChannels();
    // The reset undoes what the setters did: mute off, level back to 0 and the drc mark cleared.
    EXPECT_FALSE(page->inStrip()->isMute(0));
    EXPECT_DOUBLE_EQ(page->outStrip()->db(0), 0.0);
    EXPECT_FALSE(page->inStrip()->item(0)->finger()->drc());
}

TEST_F(TQ508RWPage, SelectionSetsTitlesAndTheViewsChannel)
{
    page->selectFirstChannel();
    EXPECT_TRUE(page->isIn());
    EXPECT_EQ(page->inIndex(), 0);
    EXPECT_EQ(page->inPeq()->m_index, 0);
    page->selectChannel(0, false);
    EXPECT_FALSE(page->isIn());
    EXPECT_EQ(page->currentBlock(), 2);
    // Created only now, so that the count below covers just the refused selection.
    Boxes boxes;
    page->selectChannel(3, true); // a shaded fader: no channel behind it
    // The refused call leaves the earlier selection in place, here the output side.
    EXPECT_FALSE(page->isIn());
    EXPECT_EQ(boxes.logs.size(), 1);
}

TEST_F(TQ508RWPage, LanguagesSwitchBothWays)
{
    viewBtnlist* b = page->blockButtons();
    page->setChineseText();
    EXPECT_EQ(b->caption(0)->text(), QString::fromUtf8("输入EQ"));
    EXPECT_EQ(b->caption(2)->text(), QString::fromUtf8("输出EQ&分频"));
    EXPECT_EQ(b->caption(4)->text(), QString::fromUtf8("输出限幅器"));
    EXPECT_EQ(page->outBypassTable()->blocks().at(3), QString::fromUtf8("压缩器"));
    // This text is the same in both languages, so the input table cannot show whether the switch
    // took place.
    EXPECT_EQ(page->inBypassTable()->blocks().at(0), "EQ");
    EXPECT_EQ(page->findChild<QLabel*>("label_home")->text(), QString::fromUtf8("主页"));
    page->setEnglishText();
    // Not the caption the page is built with: block 0 starts as "In PEQ&HLPF" and reads "In EQ"
    // once a language has been set.
    EXPECT_EQ(b->caption(0)->text(), "In EQ");
    EXPECT_EQ(b->caption(2)->text(), "Out EQ&HLPF");
    EXPECT_EQ(b->caption(3)->text(), "Out Compress");
    EXPECT_EQ(page->outBypassTable()->blocks().at(1), "Delay");
    EXPECT_EQ(page->findChild<QLabel*>("label_home")->text(), "Home");
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ508RWPage, ResizeFixesTheBlockAreaAndTheHeader)
{
    // Differs from the fixture's 1100 by 700, so the page really gets a resize.
    page->resize(1000, 600);
    // Lets posted layout requests run before the sizes are read.
    QCoreApplication::processEvents();
    // These sizes are fixed numbers that do not scale with the window, so a layout change has to
    // keep them or update them here.
    EXPECT_EQ(page->findChild<QStackedWidget*>("stackedWidget")->height(), 276);
    EXPECT_EQ(page->findChild<QWidget*>("widget_presetroi")->width(), 150);
    EXPECT_EQ(page->blockButtons()->height(), 70);
}

} // namespace
