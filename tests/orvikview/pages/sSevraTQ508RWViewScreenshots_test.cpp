// Pictures of the TQ508RW page for a person to check: locked and unlocked, each output block,
// the output bypass table, the preset menu, the alarm, the Chinese texts and a hovered icon.
#include "orvikview/pages/sSevraTQ508RWView.h"
#include "orvikview/views/dlgBypassRouteTbl.h"
#include "orvikview/views/viewBtnlist.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/pages/PageFixture.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

using namespace pagetest;

// Gives the page one fixed set of values, so pictures from different runs can be compared.
class TQ508RWScreenshots : public PageScreenshotTest<sSevraTQ508RWView>
{
protected:
    void fill() override
    {
        page->resetChannels();
        // The last argument picks the side: true is the input, false the output.
        page->setDb(-6.0, 0, true);
        const vwData::peq inBands[] = {
            {1, 120.0f, 4.0f, 1.0f}, {1, 800.0f, -3.0f, 2.0f}, {1, 3000.0f, 2.0f, 0.7f}, {3, 9000.0f, -5.0f, 0.7f}};
        for (int b = 0; b < 4; ++b)
            page->setPeq(inBands[b], 0, b, true);
        page->setHpf({4, 40.0f}, 0, true);
        page->setLpf({4, 18000.0f}, 0, true);
        page->setMute(true, 0, false);
        page->setDb(-3.5, 0, false);
        page->setDelay(12.0, 0);
        const vwData::peq outBands[] = {{2, 60.0f, 5.0f, 1.4f},   {1, 250.0f, -2.0f, 1.0f},
                                        {1, 1000.0f, 3.0f, 2.0f}, {0, 2500.0f, -4.0f, 3.0f},
                                        {1, 6000.0f, 2.0f, 0.7f}, {3, 12000.0f, -3.0f, 0.7f}};
        // The output has six bands and the input four; the page refuses and logs a band beyond
        // them.
        for (int b = 0; b < 6; ++b)
            page->setPeq(outBands[b], 0, b, false);
        page->setHpf({6, 80.0f}, 0, false);
        page->setLpf({6, 16000.0f}, 0, false);
        page->setCompress({10.0f, 200.0f, -18.0f, 4.0f}, 0);
        page->setLimit({1.0f, 100.0f, -6.0f, 1.0f}, 0);
        // The level is a signed byte passed as an unsigned number: 236 - 256 = -20 here, and 244 -
        // 256 = -12 for the output.
        page->setVoltage(true, 236, 0, true);
        page->setVoltage(false, 244, 0, false);
        // Qt menu texts take a single & as a shortcut mark, so the last name shows in the menu
        // picture whether it is drawn.
        page->setPresetList({"Speech", "Music", "NULL", "Live & Loud"});
        page->setArrayName("Main L");
        page->setUnitId(2);
        page->setDeviceName("TQ508RW Stage L");
        page->setCurrentPreset(2);
        page->clearPresetAlarm();
        page->selectFirstChannel();
    }
};

TEST_F(TQ508RWScreenshots, LockedAndUnlocked)
{
    // Taken first, since unlock() changes the page for the rest of the test.
    saveScreenshot(page->grab().toImage(), "tq508rw_locked");
    unlock();
    page->selectChannel(0, false);
    block(sSevraTQ508RWView::OutPeq);
    saveScreenshot(page->grab().toImage(), "tq508rw_unlocked_out_peq");
    block(sSevraTQ508RWView::OutDelay);
    saveScreenshot(page->grab().toImage(), "tq508rw_out_delay");
    block(sSevraTQ508RWView::OutComp);
    saveScreenshot(page->grab().toImage(), "tq508rw_out_comp");
    block(sSevraTQ508RWView::OutLimit);
    saveScreenshot(page->grab().toImage(), "tq508rw_out_limit");
}

TEST_F(TQ508RWScreenshots, OutputBypassTable)
{
    unlock();
    // The setter changes only the table while the input is selected; selecting the output channel
    // then brings the bypass to the compressor view.
    page->setCompBypass(true, 0);
    page->selectChannel(0, false);
    block(sSevraTQ508RWView::OutComp);
    QImage img;
    // Armed before the button is released, because the table is modal and the emit below returns
    // only once it is closed. That is also why img can be captured by reference and saved straight
    // after.
    answerModals({[&](QWidget* w) {
        w->move(page->mapToGlobal(QPoint(300, 150)));
        // This picture is dropped; the call is there for the rendering it forces before the real
        // one is taken.
        w->grab();
        img = withWindow(w);
        w->close();
    }});
    emit page->findChild<QPushButton*>("pushButton_bypass_tbl_out")->released();
    saveScreenshot(img, "tq508rw_bypass_out");
}

TEST_F(TQ508RWScreenshots, PresetMenu)
{
    QImage img;
    auto* button = page->findChild<QPushButton*>("pushButton_preset");
    whenPopupShown([&](QWidget* popup) {
        img = withWindow(popup);
        popup->close();
    });
    const QPoint at = button->mapToGlobal(QPoint(button->width(), button->height() / 2));
    // The event carries the same point twice, local to the button and global. sendEvent delivers
    // it directly, without a press before it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(button->width(), button->height() / 2.0), QPointF(at),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &release);
    saveScreenshot(img, "tq508rw_preset_menu");
}

TEST_F(TQ508RWScreenshots, AlarmChineseAndHover)
{
    page->showPresetAlarm();
    saveScreenshot(page->grab().toImage(), "tq508rw_alarm");
    // Cleared so that the alarm does not show in the later pictures.
    page->clearPresetAlarm();
    unlock();
    page->setChineseText();
    page->selectChannel(0, false);
    saveScreenshot(page->grab().toImage(), "tq508rw_chinese");
    page->setEnglishText();
    // Sent by hand, so the hover look does not depend on where the real pointer is.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(page->findChild<QPushButton*>("pushButton_preset"), &enter);
    saveScreenshot(page->grab().toImage(), "tq508rw_nav_hover");
}

} // namespace
