// TQ61W device page: its signals, construction, selection, block buttons, LED and Home, the
// throttled, timer-gated and immediate edits, bypass tables, setters, unlock and the two languages.
#include "orvikview/app/kit/PanelLockCode.h"
#include "orvikview/controls/q_push_finger.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/pages/sSevraTQ61WView.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewCompress.h"
#include "orvikview/views/viewDelay.h"
#include "orvikview/views/viewDelayItem.h"
#include "orvikview/views/viewExpand.h"
#include "orvikview/views/viewFeedBack.h"
#include "orvikview/views/viewFir.h"
#include "orvikview/views/viewNoise.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPusherItem.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewSignal.h"
#include "tests/orvikview/pages/PageFixture.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace pagetest;

// Acts as the user by emitting the signals of the page's child widgets, and as the device by
// calling its setters, then checks the page signals recorded in sig and the state of the views.
// The checks follow directly after an emit, as the page reacts within the call. The page starts
// locked, so tests of output buttons unlock it first. Drags on different blocks share one send
// timer, which a test stops when it needs the period to be over; releases and switches go out even
// while it runs.
class TQ61WPage : public PageTest<sSevraTQ61WView>
{
protected:
    TQ61WPage() : PageTest({1147, 696}) {}
    // Emitting released directly reaches the page's handler without a mouse event, so neither the
    // button's position nor the page's visibility matters. The id is the block id, not the place
    // in the row.
    void press(uint8_t id) { emit page->blockButtons()->button(id)->released(); }
    void clickOut(int ch) { emit page->outStrip()->item(ch)->finger()->sig_selectted(true); }
};

using B = sSevraTQ61WView;

// The comparison is ordered, so a signal that is added, removed, renamed or moved fails the test.
// Nine common signals and the page's own 25 make 34.
TEST_F(TQ61WPage, DeclaresTheThirtyFourSignalsAndNoSlots)
{
    // The frame's nine common signals come first in the meta-object, then the page's own.
    const char* expected[] = {"onsigReturn",
                              "onsigSaveToPc",
                              "onsigLoadFromPc",
                              "onsigDeviceRename",
                              "onsigPresetSave",
                              "onsigPresetCall",
                              "onsigPresetRemove",
                              "onsigPresetSaveas",
                              "onsigPresetRename",
                              "onsigLed",
                              "onsigMute",
                              "onsigSolo",
                              "onsigInverse",
                              "onsigDb",
                              "onsigDelay",
                              "onsigCompress",
                              "onsigLimit",
                              "onsigExpand",
                              "onsigFeedback",
                              "onsigNoiseGate",
                              "onsigSigGen",
                              "onsigFir",
                              "onsigPeq",
                              "onsigHpf",
                              "onsigLpf",
                              "onsigPeqBypass",
                              "onsigDelayBypass",
                              "onsigCompBypass",
                              "onsigLimitBypass",
                              "onsigExpandBypass",
                              "onsigFeedbackBypass",
                              "onsigNoiseGateBypass",
                              "onsigSigGenBypass",
                              "onsigFirBypass"};
    int slotCount = 0;
    const QStringList names = declaredSignals(page.get(), &slotCount);
    QStringList want;
    for (const char* e : expected)
        want << e;
    EXPECT_EQ(names, want);
    EXPECT_EQ(names.size(), 34);
    EXPECT_EQ(slotCount, 0);
    EXPECT_EQ(page->objectName(), "sSevraTQ61WView");
}

// A locked page still offers the nine input blocks, ids 0 to 8. The four output blocks, ids 9 to
// 12, and the output bypass button are hidden, while the output faders stay in place but are
// disabled.
TEST_F(TQ61WPage, ConstructionLeavesALockedInputPageAndEmitsNothing)
{
    EXPECT_EQ(page->currentPage(), page->inPeq());
    EXPECT_TRUE(page->isIn());
    EXPECT_FALSE(page->ledOn());
    viewBtnlist* b = page->blockButtons();
    for (uint8_t id = 0; id <= 8; ++id)
        EXPECT_TRUE(shown(b->button(id))) << int(id);
    for (uint8_t id : {9, 10, 11, 12})
        EXPECT_FALSE(shown(b->button(id))) << int(id);
    EXPECT_EQ(b->caption(8)->text(), "In SigGen");
    EXPECT_FALSE(page->outStrip()->item(0)->finger()->enable_func());
    EXPECT_FALSE(page->outStrip()->item(1)->finger()->enable_func());
    EXPECT_FALSE(shown(page->findChild<QPushButton*>("pushButton_bypass_tbl_out")));
    EXPECT_FALSE(shown(page->findChild<QLabel*>("label_outbypass_2")));
    EXPECT_TRUE(shown(page->findChild<QPushButton*>("pushButton_led")));
    EXPECT_EQ(page->findChild<QLabel*>("label_led")->text(), "Led");
    EXPECT_EQ(page->findChild<QPushButton*>("pushButton_led")->size(), QSize(50, 50));
    EXPECT_EQ(page->findChild<QLabel*>("label_inbypass")->size(), QSize(55, 30)); // captions take the column's width
    EXPECT_EQ(page->findChild<QWidget*>("widget_nav")->width(), 55);
    // Channel holders: one input, two outputs, with their first records.
    EXPECT_EQ(page->inComp()->m_items.size(), 1u);
    // The views must hold one record per channel from the start, since setters and selection
    // address them by channel index. The values checked below are those a record has before
    // anything is set.
    EXPECT_EQ(page->outComp()->m_items.size(), 2u);
    EXPECT_EQ(page->outLimit()->m_items.size(), 2u);
    EXPECT_FLOAT_EQ(page->outComp()->m_items[1].threshold, -48.0f);
    EXPECT_FLOAT_EQ(page->inNoise()->m_items[0].threshold, -90.0f);
    EXPECT_EQ(page->inSigGen()->m_items[0].type, 2);
    EXPECT_EQ(page->inFeedback()->m_items.size(), 1u);
    EXPECT_EQ(page->inFir()->m_items.size(), 1u);
    // Tables: nine input rows with the construction names, two output columns.
    EXPECT_EQ(page->inBypassTable()->blocks().size(), 9u);
    // This text is set at construction only; setEnglishText later replaces it with "sigGen", which
    // the language test expects. The two texts are checked separately and must not be merged.
    EXPECT_EQ(page->inBypassTable()->blocks().at(B::InSigGen), "SiganlGen");
    EXPECT_EQ(page->outBypassTable()->channelCount(), 2);
    EXPECT_EQ(page->outBypassTable()->blocks().size(), 4u);
    EXPECT_EQ(sig->total(), 0);
    // The list runs in its given order: Out PEQ (10) before Out Delay (9).
    unlock();
    // Grabbing forces the layout, without which the newly shown output buttons would not have
    // their final positions for the comparisons below.
    page->grab();
    // Positions are mapped into the list's own coordinates. Together the two checks give the order
    // 8, 10, 9 from left to right, so block ids must not be used as positions.
    EXPECT_LT(b->button(10)->mapTo(b, QPoint()).x(), b->button(9)->mapTo(b, QPoint()).x());
    EXPECT_LT(b->button(8)->mapTo(b, QPoint()).x(), b->button(10)->mapTo(b, QPoint()).x());
}

// The page is first brought out of its starting state, with the LED on and output 1 selected, so
// that the resets have something to undo.
TEST_F(TQ61WPage, EveryBuildEndsWithTheLedOffAndInputZeroSelected)
{
    unlock();
    emit page->findChild<QPushButton*>("pushButton_led")->released();
    clickOut(1);
    ASSERT_FALSE(page->isIn());
    page->resetChannels();
    page->resetLed();
    QSignalSpy& led = (*sig)["onsigLed"];
    // The first entry comes from the button and the second from the resets. Switching the LED off
    // this way is therefore reported to the outside, unlike a change of selection.
    ASSERT_EQ(led.count(), 2);
    EXPECT_TRUE(led.at(0).at(0).toBool());
    EXPECT_FALSE(led.at(1).at(0).toBool());
    EXPECT_FALSE(page->ledOn());
    EXPECT_TRUE(page->isIn());
    EXPECT_EQ(page->inIndex(), 0);
    EXPECT_EQ(page->currentPage(), page->inPeq());
}

TEST_F(TQ61WPage, LedTwiceThenHomeSwitchesTheLedOffBeforeReturning)
{
    // Both signals write into one list because separate spies would count them but could not tell
    // which came first.
    QStringList order;
    QObject::connect(page.get(), &sSevraTQ61WView::onsigLed, page.get(),
                     [&](bool on) { order << (on ? "led on" : "led off"); });
    QObject::connect(page.get(), &sSevraTQ61WView::onsigReturn, page.get(), [&] { order << "return"; });
    auto* led = page->findChild<QPushButton*>("pushButton_led");
    emit led->released();
    emit led->released();
    emit page->findChild<QPushButton*>("pushButton_return")->released();
    // The two clicks give on and off. Home then sends off again although the LED is already off,
    // so it does not depend on the current state, and the return follows last.
    EXPECT_EQ(order, (QStringList{"led on", "led off", "led off", "return"}));
    // Ctrl+Z leaves the LED alone.
    order.clear();
    emit led->released();
    // The keyboard shortcut takes a different path from the Home button: it emits the return
    // alone, and a lit LED stays lit.
    QKeyEvent ctrlZ(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QCoreApplication::sendEvent(page.get(), &ctrlZ);
    EXPECT_EQ(order, (QStringList{"led on", "return"}));
    EXPECT_TRUE(page->ledOn());
}

TEST_F(TQ61WPage, LedIconLightsOnlyUnderThePointer)
{
    auto* led = page->findChild<QPushButton*>("pushButton_led");
    // The cache key identifies the icon's content, so a changed key shows that the icon was
    // replaced on entering.
    const qint64 rest = led->icon().cacheKey();
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(led, &enter);
    const QImage lit = led->icon().pixmap(30, 30).toImage();
    EXPECT_NE(led->icon().cacheKey(), rest);
    // This switches the LED on while the pointer is over the button. If the icon followed the LED
    // state, it would still look lit after the pointer leaves, and the pixel comparison below
    // would fail.
    emit led->released(); // the state does not show on the icon
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(led, &leave);
    EXPECT_NE(led->icon().pixmap(30, 30).toImage(), lit);
    EXPECT_FALSE(led->icon().isNull());
    EXPECT_FALSE(lit.isNull());
}

TEST_F(TQ61WPage, EachDelayViewTitlesItsRowsAfterItsOwnSide)
{
    // The input delay block shows "A Delay" over a row titled after the input channel, A.
    press(B::InDelay);
    ASSERT_EQ(page->currentPage(), page->inDelay());
    EXPECT_TRUE(page->inDelay()->inMode());
    // Converting to a standard string lets a failed comparison print readable text.
    EXPECT_EQ(page->inDelay()->row(0)->title().toStdString(), "A");
    EXPECT_FALSE(page->outDelay()->inMode());
    EXPECT_EQ(page->outDelay()->row(0)->title().toStdString(), "OUT1");
    EXPECT_EQ(page->outDelay()->row(1)->title().toStdString(), "OUT2");
}

TEST_F(TQ61WPage, OutputSelectionTitlesTheOutputViewsAndSwitchesToOutPeq)
{
    unlock();
    press(B::InComp);
    ASSERT_EQ(page->currentPage(), page->inComp());
    // Coming from the input side there is no matching output block to keep, so the page goes to
    // the output PEQ whatever input block was shown, here the compressor.
    clickOut(1);
    EXPECT_FALSE(page->isIn());
    EXPECT_EQ(page->outIndex(), 1);
    EXPECT_EQ(page->currentPage(), page->outPeq());
    // The compressor, limiter and PEQ views each show one channel at a time, so their index must
    // follow the selection even for blocks that are not on display.
    EXPECT_EQ(page->outComp()->m_index, 1);
    EXPECT_EQ(page->outLimit()->m_index, 1);
    EXPECT_EQ(page->outPeq()->m_index, 1);
    EXPECT_TRUE(page->findChildren<QLabel*>().size() > 0);
    // The search compares the text of every label below the view, so it does not depend on the
    // name of the title label.
    const auto titled = [&](QWidget* v, const QString& text) {
        for (QLabel* l : v->findChildren<QLabel*>())
            if (l->text() == text)
                return true;
        return false;
    };
    EXPECT_TRUE(titled(page->outPeq(), "OUT2 PEQ"));
    EXPECT_TRUE(titled(page->outComp(), "OUT2 Compress"));
    EXPECT_TRUE(titled(page->outLimit(), "OUT2 Limit"));
    EXPECT_TRUE(titled(page->outDelay(), "OUT2 Delay"));
    press(B::OutLimit);
    clickOut(0); // same side: the shown block stays
    EXPECT_EQ(page->currentPage(), page->outLimit());
    EXPECT_TRUE(titled(page->outLimit(), "OUT1 Limit"));
    // The input titles name the single channel, whatever happens.
    page->selectChannel(0, true);
    EXPECT_TRUE(titled(page->inComp(), "A Compress"));
    EXPECT_TRUE(titled(page->inSigGen(), "A SignalGen"));
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ61WPage, InDelayFromTheOutputSideEndsOnEntryOne)
{
    unlock();
    clickOut(1);
    // The bypass is stored while the output PEQ is shown. Opening the delay block then has to
    // bring both rows up to date, as that view shows the two outputs together.
    page->setDelayBypass(true, 1, false);
    press(B::OutDelay);
    EXPECT_EQ(page->currentPage(), page->outDelay());
    EXPECT_TRUE(page->outDelay()->row(1)->bypass()); // id 9 refreshes both output rows
    EXPECT_FALSE(page->outDelay()->row(0)->bypass());
    // This press has to change the side as well as the block. The mark must end on the pressed
    // block, not on the PEQ entry where a plain change of side could leave it.
    press(B::InDelay);
    EXPECT_TRUE(page->isIn());
    EXPECT_EQ(page->currentPage(), page->inDelay());
    viewBtnlist* b = page->blockButtons();
    // A marked button is recognised by a style sheet that differs from the others. Comparing two
    // unmarked buttons next shows that the PEQ entry is not marked as well.
    EXPECT_NE(b->button(B::InDelay)->styleSheet(), b->button(B::InPeq)->styleSheet()); // entry 1 marked
    EXPECT_EQ(b->button(B::InPeq)->styleSheet(), b->button(B::InComp)->styleSheet());
    // From the input side an output entry selects the shown output again.
    press(B::OutComp);
    // The output index survives the visit to the input side, so the page returns to output 1 and
    // not to output 0.
    EXPECT_FALSE(page->isIn());
    EXPECT_EQ(page->outIndex(), 1);
    EXPECT_EQ(page->currentPage(), page->outComp());
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ61WPage, BypassSetterWaitsForTheNextSelection)
{
    // A setter writes the table at once but leaves the view's overlay alone. The view reads the
    // table on the next selection, and selecting the same channel again is enough.
    page->setFirBypass(true, 0);
    page->setCompBypass(true, 0, true);
    EXPECT_TRUE(page->inBypassTable()->isBypassed(0, B::InFir));
    EXPECT_FALSE(page->inFir()->bypass());
    EXPECT_FALSE(page->inComp()->bypass());
    page->selectChannel(0, true);
    EXPECT_TRUE(page->inFir()->bypass());
    EXPECT_TRUE(page->inComp()->bypass());
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ61WPage, InputTableCellsEmitThenShowTheOverlay)
{
    struct Case {
        int row;
        const char* signal;
    };
    // Rows follow the block ids, which differ from the order in which the signals are declared:
    // FIR is row 5 here but the last bypass signal.
    const Case cases[] = {{0, "onsigPeqBypass"},      {1, "onsigDelayBypass"},     {2, "onsigCompBypass"},
                          {3, "onsigLimitBypass"},    {4, "onsigExpandBypass"},    {5, "onsigFirBypass"},
                          {6, "onsigFeedbackBypass"}, {7, "onsigNoiseGateBypass"}, {8, "onsigSigGenBypass"}};
    // It starts as true so that the later check passes only if the handler ran and found the
    // overlay still off, which proves that the signal goes out before the view changes.
    bool overlayAtSignal = true;
    QObject::connect(page.get(), &sSevraTQ61WView::onsigFirBypass, page.get(),
                     [&](int, bool, bool) { overlayAtSignal = page->inFir()->bypass(); });
    for (const Case& c : cases) {
        // Only the low 8 bits of the row count.
        emit page->inBypassTable()->onsig_bypass_changed(0, c.row | 0x100, true);
        QSignalSpy& s = (*sig)[c.signal];
        ASSERT_EQ(s.count(), 1) << c.signal;
        // The arguments are the channel, whether it is an input, and the new bypass state.
        EXPECT_EQ(s.at(0), (QList<QVariant>{0, true, true})) << c.signal;
    }
    EXPECT_FALSE(overlayAtSignal);
    EXPECT_TRUE(page->inFir()->bypass());
    EXPECT_TRUE(page->inExpand()->bypass());
    EXPECT_TRUE(page->inNoise()->bypass());
    EXPECT_TRUE(page->inSigGen()->bypass());
    EXPECT_TRUE(page->inFeedback()->bypass());
    EXPECT_TRUE(page->inDelay()->row(0)->bypass());
    emit page->inBypassTable()->onsig_bypass_changed(0, 9, true); // not an input row
    // The nine valid rows gave one signal each. A tenth would mean that row 9, which is an output
    // block id, had been accepted in the input table.
    EXPECT_EQ(sig->total(), 9);
}

TEST_F(TQ61WPage, OutputTableCellOfAnotherOutputWaitsForItsSelection)
{
    unlock();
    clickOut(0);
    // Output 0 is selected, so a change on output 1 is sent but must not touch the PEQ view, which
    // would otherwise show the bypass of the wrong channel.
    emit page->outBypassTable()->onsig_bypass_changed(1, B::OutPeq, true);
    QSignalSpy& p = (*sig)["onsigPeqBypass"];
    ASSERT_EQ(p.count(), 1);
    EXPECT_EQ(p.at(0), (QList<QVariant>{1, false, true}));
    EXPECT_FALSE(page->outPeq()->bypass());
    emit page->outBypassTable()->onsig_bypass_changed(0, B::OutComp, true); // the shown output
    EXPECT_TRUE(page->outComp()->bypass());
    emit page->outBypassTable()->onsig_bypass_changed(1, B::OutDelay, true); // every row is shown
    EXPECT_TRUE(page->outDelay()->row(1)->bypass());
    // The table itself records the operator's tick; selecting OUT2 shows it.
    page->outBypassTable()->setCell(1, B::OutPeq, true);
    clickOut(1);
    EXPECT_TRUE(page->outPeq()->bypass());
    EXPECT_FALSE(page->outComp()->bypass());
}

TEST_F(TQ61WPage, SwitchesGoOutAtOnceAndSoloSendsNothing)
{
    unlock();
    emit page->inStrip()->item(0)->finger()->sig_db_changed(-10.0, true); // the timer now runs
    // A running timer is what holds drags back. Without it the test could not show that mute and
    // inverse ignore the timer.
    ASSERT_TRUE(page->sendTimer()->isActive());
    emit page->outStrip()->item(1)->finger()->sig_checked_mute(true);
    emit page->inStrip()->item(0)->finger()->sig_checked_interved(true);
    emit page->outStrip()->item(0)->finger()->sig_checked_solo(true);
    ASSERT_EQ((*sig)["onsigMute"].count(), 1);
    EXPECT_EQ((*sig)["onsigMute"].at(0), (QList<QVariant>{1, false, true}));
    EXPECT_EQ((*sig)["onsigInverse"].at(0), (QList<QVariant>{0, true, true}));
    // The page declares a solo signal and the fader has a solo switch, but the switch does not
    // lead to the signal.
    EXPECT_EQ((*sig)["onsigSolo"].count(), 0);
}

TEST_F(TQ61WPage, LevelDragIsThrottledAndTheReleaseIsSent)
{
    unlock();
    auto* f = page->outStrip()->item(0)->finger();
    // The flag is true during a drag and false on release. The first value goes out at once; the
    // next two arrive inside the period and are dropped, not queued.
    emit f->sig_db_changed(-10.0, true);
    emit f->sig_db_changed(-10.5, true); // inside the period
    emit f->sig_db_changed(-11.0, true);
    QSignalSpy& db = (*sig)["onsigDb"];
    ASSERT_EQ(db.count(), 1);
    EXPECT_EQ(db.at(0), (QList<QVariant>{0, false, -10.0}));
    // The release is sent although the timer still runs and the value equals the last dropped one.
    // Without it the receiver would be left at -10 while the fader shows -11.
    emit f->sig_db_changed(-11.0, false);
    ASSERT_EQ(db.count(), 2);
    EXPECT_EQ(db.at(1), (QList<QVariant>{0, false, -11.0}));
}

TEST_F(TQ61WPage, DelayIsSentInSamplesOnEitherSide)
{
    struct Case {
        double ms;
        int32_t samples;
    };
    // At 48 samples per millisecond, 10.5 gives 504, 0.1 gives 4.8 and is cut to 4, and 0.01 gives
    // 0.48 and is cut to 0.
    for (const Case& c : {Case{10.5, 504}, Case{0.1, 4}, Case{0.01, 0}}) {
        page->sendTimer()->stop();
        emit page->inDelay()->onSigDelayMs(0, c.ms, false);
        const QSignalSpy& d = (*sig)["onsigDelay"];
        ASSERT_FALSE(d.isEmpty());
        // The record is the third argument, after the channel and the input flag, and travels
        // inside a QVariant.
        const auto rec = d.last().at(2).value<vwData::delay>();
        EXPECT_EQ(rec.samples, c.samples) << c.ms;
        EXPECT_EQ(rec.flag, 0);
        EXPECT_TRUE(d.last().at(1).toBool());
    }
    emit page->outDelay()->onSigDelayMs(1, 2.0, false);
    const QList<QVariant> out = (*sig)["onsigDelay"].last();
    EXPECT_EQ(out.at(0).toInt(), 1);
    EXPECT_FALSE(out.at(1).toBool());
    EXPECT_EQ(out.at(2).value<vwData::delay>().samples, 96);
}

TEST_F(TQ61WPage, OneDelayFormulaForEveryPage)
{
    // Every count the delay box can show (ms to three decimals) comes back as the same count.
    for (int32_t samples = 0; samples <= 24000; ++samples) {
        // Rounding to three decimals moves a value by at most 0.0005 ms, or 0.024 of a sample,
        // sometimes downwards. A plain cut would then lose a sample: 47 samples show as 0.979,
        // which gives 46.992. The conversion has to absorb that much, yet 0.02 ms, at 0.96, must
        // still give 0.
        const double shown = std::round(samples / 48.0 * 1000.0) / 1000.0;
        ASSERT_EQ(tqPageFrame::delaySamples(shown), samples) << samples;
    }
    // Every delay view of every page sends ms x 48 (samples at 48 kHz), cut to a whole count.
    struct Case {
        double ms;
        int32_t samples;
        const char* why;
    };
    const Case cases[] = {
        {10.5, 504, "10.5 x 48"},
        {2.0, 96, "whole milliseconds"},
        {0.1, 4, "4.8 is cut to 4"},
        {0.01, 0, "under one sample"},
        {0.02, 0, "0.96: still under one"},
        {0.021, 1, "one sample as the box shows it (1/48 ms to three decimals)"},
        {0.979, 47, "47 samples as the box shows them (0.979 x 48 = 46.992)"},
        {500.0, 24000, "the longest delay"},
    };
    sSevraTQ508RWView tq508;
    CLnView ln;
    // The counts come first because the table below uses input 1 and output 5, the last channel of
    // either side.
    ln.setInputCount(2);
    ln.setOutputCount(6);
    QSignalSpy tq508Sent(&tq508, &sSevraTQ508RWView::onsigDelay);
    QSignalSpy lnSent(&ln, &CLnView::onsigDelay);
    const struct {
        const char* page;
        viewDelay* view;
        int channel;
        // Held by reference, so the counts grow as the loop emits. The two entries of a page can
        // share one spy, which is why the loop compares with the count taken just before.
        const QSignalSpy& sent;
    } paths[] = {
        {"TQ61W input", page->inDelay(), 0, (*sig)["onsigDelay"]},
        {"TQ61W output", page->outDelay(), 1, (*sig)["onsigDelay"]},
        {"TQ508RW output", tq508.outDelay(), 0, tq508Sent},
        {"LN input", ln.delayView(true), 1, lnSent},
        {"LN output", ln.delayView(false), 5, lnSent},
    };
    for (const auto& p : paths) {
        for (const Case& c : cases) {
            const int before = p.sent.count();
            emit p.view->onSigDelayMs(p.channel, c.ms, false);
            // A hard stop is needed here: without exactly one new entry, last() would return the
            // result of an earlier case.
            ASSERT_EQ(p.sent.count(), before + 1) << p.page << ": " << c.why;
            EXPECT_EQ(p.sent.last().at(0).toInt(), p.channel) << p.page;
            EXPECT_EQ(p.sent.last().at(2).value<vwData::delay>().samples, c.samples) << p.page << ": " << c.why;
        }
    }
}

TEST_F(TQ61WPage, NoiseGateDragPassesFirstThenWaitsForTheTimer)
{
    vwData::noiseGate g;
    g.threshold = -60.0f;
    // With the timer idle, a drag passes and starts the period. The -59 that follows is dropped
    // for good: the next value sent after the period is -58.
    emit page->inNoise()->onSigData(0, g, true);
    g.threshold = -59.0f;
    emit page->inNoise()->onSigData(0, g, true); // timer running: dropped
    QSignalSpy& n = (*sig)["onsigNoiseGate"];
    ASSERT_EQ(n.count(), 1);
    EXPECT_TRUE(n.at(0).at(1).toBool());
    EXPECT_FLOAT_EQ(n.at(0).at(2).value<vwData::noiseGate>().threshold, -60.0f);
    page->sendTimer()->stop(); // the period is over
    g.threshold = -58.0f;
    emit page->inNoise()->onSigData(0, g, true);
    ASSERT_EQ(n.count(), 2);
    g.threshold = -57.0f;
    emit page->inNoise()->onSigData(0, g, false); // the release always passes
    ASSERT_EQ(n.count(), 3);
    EXPECT_FLOAT_EQ(n.at(2).at(2).value<vwData::noiseGate>().threshold, -57.0f);
    // The signal generator follows the same rule.
    vwData::sigGen s;
    // The timer still runs from the noise gate drag, so even the first drag of the generator is
    // dropped. The period belongs to the page, not to a block.
    emit page->inSigGen()->onSigData(0, s, true);
    EXPECT_EQ((*sig)["onsigSigGen"].count(), 0);
    emit page->inSigGen()->onSigData(0, s, false);
    EXPECT_EQ((*sig)["onsigSigGen"].count(), 1);
}

TEST_F(TQ61WPage, FaderDragHoldsBackANoiseGateDragUntilTheTimerEnds)
{
    // A fader drag starts the same timer that gates the noise gate. No gate value has been sent
    // yet, so its drags are held back by the fader alone.
    emit page->inStrip()->item(0)->finger()->sig_db_changed(-6.0, true);
    ASSERT_EQ((*sig)["onsigDb"].count(), 1);
    vwData::noiseGate g;
    emit page->inNoise()->onSigData(0, g, true);
    emit page->inNoise()->onSigData(0, g, true);
    EXPECT_EQ((*sig)["onsigNoiseGate"].count(), 0);
    page->sendTimer()->stop();
    emit page->inNoise()->onSigData(0, g, true);
    EXPECT_EQ((*sig)["onsigNoiseGate"].count(), 1);
}

TEST_F(TQ61WPage, FeedbackAndFirGoOutAtOnce)
{
    emit page->inStrip()->item(0)->finger()->sig_db_changed(-6.0, true); // a throttled drag runs
    // Three levels in a row during a running period give three signals, so these edits are neither
    // dropped nor merged.
    for (int level : {1, 2, 3})
        emit page->inFeedback()->onSigLevel(0, level);
    QSignalSpy& fb = (*sig)["onsigFeedback"];
    ASSERT_EQ(fb.count(), 3);
    EXPECT_EQ(fb.at(2), (QList<QVariant>{0, true, 3}));
    const std::vector<float> coeff = {0.5f, -0.25f, 0.125f};
    emit page->inFir()->sig_import(0, coeff);
    QSignalSpy& fir = (*sig)["onsigFir"];
    ASSERT_EQ(fir.count(), 1);
    EXPECT_TRUE(fir.at(0).at(1).toBool());
    EXPECT_EQ(fir.at(0).at(2).value<vwData::firData>().coeffs, coeff);
}

TEST_F(TQ61WPage, DynamicsShareOneLastValueAndThePeqViewsOneBand)
{
    vwData::drc d;
    d.threshold = -20.0f;
    d.ratio = 4.0f;
    emit page->inComp()->onSigData(0, d, false);
    ASSERT_EQ((*sig)["onsigCompress"].count(), 1);
    // With the timer stopped, only the comparison with the last value can hold the next drag back.
    page->sendTimer()->stop();
    d.threshold = -20.2f; // a small change from the compressor's last value
    // The expander has sent nothing yet, but its threshold is just 0.2 away from what the
    // compressor sent, and that shared value is the one compared. The same record passes as a
    // release.
    emit page->inExpand()->onSigData(0, d, true);
    EXPECT_EQ((*sig)["onsigExpand"].count(), 0);
    emit page->inExpand()->onSigData(0, d, false);
    ASSERT_EQ((*sig)["onsigExpand"].count(), 1);
    EXPECT_TRUE((*sig)["onsigExpand"].at(0).at(1).toBool());
    emit page->outLimit()->onSigData(1, d, false);
    EXPECT_EQ((*sig)["onsigLimit"].at(0).at(1).toBool(), false);

    vwData::peq eq;
    eq.freq = 1000.0f;
    eq.gain = 3.0f;
    emit page->inPeq()->onsigPeqChanged(0, 15, eq, false);
    page->sendTimer()->stop();
    // The channel, side and band all differ from the edit before. Only the band values are
    // compared, so the drag is held back, and the release below is needed to get it out.
    emit page->outPeq()->onsigPeqChanged(1, 6, eq, true); // the same band values: held back
    QSignalSpy& p = (*sig)["onsigPeq"];
    ASSERT_EQ(p.count(), 1);
    EXPECT_EQ(p.at(0).at(2).toInt(), 15);
    emit page->outPeq()->onsigPeqChanged(1, 6, eq, false);
    ASSERT_EQ(p.count(), 2);
    EXPECT_FALSE(p.at(1).at(1).toBool());
    vwData::hlpf_pair hp{1, 80.0f};
    emit page->inPeq()->onsigHpfChanged(0, hp, false);
    emit page->outPeq()->onsigLpfChanged(1, hp, false);
    EXPECT_TRUE((*sig)["onsigHpf"].at(0).at(1).toBool());
    EXPECT_FALSE((*sig)["onsigLpf"].at(0).at(1).toBool());
}

TEST_F(TQ61WPage, CtrlDStartsThePresetRename)
{
    Boxes boxes;
    page->setPresetList({"Speech", "Music"});
    page->setCurrentPreset(2);
    // The answer is prepared before the key event, because the name dialog blocks inside sendEvent
    // until it is answered.
    answerModals({typeName("Hall")});
    QKeyEvent ctrlD(QEvent::KeyPress, Qt::Key_D, Qt::ControlModifier);
    QCoreApplication::sendEvent(page.get(), &ctrlD);
    QSignalSpy& r = (*sig)["onsigPresetRename"];
    ASSERT_EQ(r.count(), 1);
    // The preset number is passed on as it was set: with two names in the list, 2 stands for the
    // last one, so the numbers start at 1.
    EXPECT_EQ(r.at(0), (QList<QVariant>{2, "Hall"}));
}

TEST_F(TQ61WPage, BypassTablesOpenWithoutBlocking)
{
    unlock();
    emit page->findChild<QPushButton*>("pushButton_bypass_tbl_in")->released();
    EXPECT_TRUE(page->inBypassTable()->isVisible());
    EXPECT_FALSE(page->inBypassTable()->isModal());
    // The page still takes edits while the table is open.
    emit page->inFeedback()->onSigLevel(0, 4);
    EXPECT_EQ((*sig)["onsigFeedback"].count(), 1);
    emit page->findChild<QPushButton*>("pushButton_bypass_tbl_out")->released();
    EXPECT_TRUE(page->outBypassTable()->isVisible());
    // The tables are separate windows that stay open on their own, so the test closes them itself.
    page->inBypassTable()->close();
    page->outBypassTable()->close();
}

// This is the counterpart of the construction test: what was hidden or disabled there must be
// shown and enabled after the unlock.
TEST_F(TQ61WPage, UnlockShowsTheOutputSide)
{
    unlock();
    for (uint8_t id : {9, 10, 11, 12})
        EXPECT_TRUE(shown(page->blockButtons()->button(id))) << int(id);
    EXPECT_TRUE(page->outStrip()->item(0)->finger()->enable_func());
    EXPECT_TRUE(page->outStrip()->item(1)->finger()->enable_func());
    EXPECT_TRUE(shown(page->findChild<QPushButton*>("pushButton_bypass_tbl_out")));
    EXPECT_TRUE(shown(page->findChild<QLabel*>("label_outbypass_2")));
}

TEST_F(TQ61WPage, SettersWriteTheViewsAndRefuseUnbuiltChannels)
{
    Boxes boxes;
    page->setCompress({5.0f, 300.0f, -12.0f, 3.0f}, 1, false);
    EXPECT_FLOAT_EQ(page->outComp()->m_items[1].threshold, -12.0f);
    // Channel -1 stands for the selected channel, here input 0.
    page->setLimit({1.0f, 100.0f, -3.0f, 1.0f}, -1, true); // the current channel
    EXPECT_FLOAT_EQ(page->inLimit()->m_items[0].threshold, -3.0f);
    page->setExpand({1.0f, 200.0f, -30.0f, 2.0f}, 0);
    EXPECT_FLOAT_EQ(page->inExpand()->m_items[0].ratio, 2.0f);
    page->setFeedback(3, 0);
    EXPECT_EQ(page->inFeedback()->m_items[0], 3);
    page->setNoiseGate({10, 20, -50.0f}, 0);
    EXPECT_EQ(page->inNoise()->m_items[0].closems, 20);
    page->setSigGen({1, 1000.0f, -20.0f}, 0);
    EXPECT_FLOAT_EQ(page->inSigGen()->m_items[0].freq, 1000.0f);
    page->setFir({{0.25f, 0.5f}}, 0);
    EXPECT_EQ(page->inFir()->m_items[0].coeffs, (std::vector<float>{0.25f, 0.5f}));
    page->setDelay(12.5, 1, false);
    EXPECT_DOUBLE_EQ(page->outDelay()->delayMs(1), 12.5);
    page->setDelay(3.0, 0, true);
    EXPECT_DOUBLE_EQ(page->inDelay()->delayMs(0), 3.0);
    // Messages from the setup are dropped, so the count below covers the refused calls alone.
    boxes.logs.clear();
    // Outside one input, two outputs, 16 and 7 bands: ignored with a line each.
    const vwData::peq eq{1, 500.0f, 2.0f, 1.0f};
    page->setPeq(&eq, 0, 16, true);
    page->setPeq(&eq, 1, 7, false);
    page->setPeq(&eq, 0, 15, true); // the last input band
    page->setPeq(&eq, 1, 6, false); // the last output band
    page->setMute(true, 2, false);
    page->setCompress({}, 1, true);
    page->setFirBypass(true, 1);
    page->setDelayBypass(true, 2, false);
    // Six of the eight calls are out of range: bands 16 and 7, output 2 twice, and input 1 twice.
    // The two calls for the last valid bands must add no line.
    EXPECT_EQ(boxes.logs.size(), 6) << boxes.logs.join("\n").toStdString();
    // A refused bypass must not leave a cell behind for a channel that does not exist.
    EXPECT_FALSE(page->inBypassTable()->hasState(1, B::InFir));
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ61WPage, LanguageSwitchRenamesButtonsAndRows)
{
    page->setChineseText();
    // One call has to change the block buttons and the rows of both tables together. The LED
    // caption reads the same in either language.
    EXPECT_EQ(page->blockButtons()->caption(B::InFir)->text(), "输入FIR(512)");
    EXPECT_EQ(page->inBypassTable()->blocks().at(B::InSigGen), "信号发生器");
    EXPECT_EQ(page->outBypassTable()->blocks().at(B::OutDelay), "延时");
    EXPECT_EQ(page->findChild<QLabel*>("label_led")->text(), "Led");
    page->setEnglishText();
    EXPECT_EQ(page->blockButtons()->caption(B::InPeq)->text(), "In EQ");
    EXPECT_EQ(page->inBypassTable()->blocks().at(B::InSigGen), "sigGen");
    EXPECT_EQ(page->blockButtons()->caption(B::OutPeq)->text(), "Out EQ&HLPF");
    EXPECT_EQ(sig->total(), 0);
}

TEST_F(TQ61WPage, ResizeFixesTheBlockAreaAndHeader)
{
    page->resize(1200, 800);
    // Grabbing applies the new size to the layout before the heights and widths are read. These
    // stay fixed, so extra room goes to other parts of the page.
    page->grab();
    EXPECT_EQ(page->findChild<QWidget*>("stackedWidget")->height(), 368);
    EXPECT_EQ(page->findChild<QWidget*>("widget_presetroi")->width(), 180);
    EXPECT_EQ(page->blockButtons()->height(), 70);
}

TEST_F(TQ61WPage, ForeignParameterFileIsRefused)
{
    Boxes boxes;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(QByteArray(217, '\0')); // a TQ508RW file
    // The page opens the file by its name, so the bytes must have left this object's buffer first.
    file.flush();
    // While this object lives, it answers the file dialog with the temporary file, so importFromPc
    // does not wait for a user.
    FileDialog::Override dialogs{[&](const FileDialog::Request&) { return file.fileName(); }};
    page->importFromPc();
    EXPECT_EQ((*sig)["onsigLoadFromPc"].count(), 0);
    ASSERT_EQ(boxes.notices().size(), 1u);
    // Appending 2492 bytes brings the file to 2709. Its content is still nothing but zeros, so the
    // length is what decides between refusal and import.
    file.write(QByteArray(2709 - 217, '\0'));
    file.flush();
    page->importFromPc();
    EXPECT_EQ((*sig)["onsigLoadFromPc"].count(), 1);
    // The accepted import leaves the progress display running, and the test has to end it.
    page->stopProgress();
}

} // namespace
