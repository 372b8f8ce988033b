// Pictures of the LN pages for a person to check: the three units, every block page of the
// LN57, groups with the group dialog, the preset alarm, the Chinese texts, the preset menu, the
// copy dialog, the EQ overlay and the fixed panel with its output-1 PEQ window.
#include "orvikview/pages/dlgTovikLnCopy.h"
#include "orvikview/pages/sTovikVrView.h"
#include "orvikview/views/dlgGlobal.h"
#include "orvikview/views/dlgGroup.h"
#include "orvikview/views/viewBtnlist.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"
#include "tests/orvikview/ProgramLook.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/orvikview/pages/LnPageFixture.h"

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

using namespace lntest;
using namespace pagetest;

// Fixture that keeps one page in a themed host frame. A test calls bind() first, since page is
// null until then, moves the page with block() or direct signals, lets settle() finish the layout,
// and hands a grab to saveScreenshot(). Nothing is compared here; the result is the pictures.
class LnScreenshots : public ::testing::Test
{
protected:
    // The program's theme, as the main window shows the page.
    static void SetUpTestSuite()
    {
        useProgramFont();
        useProgramTheme();
    }
    // The style sheet belongs to the application, which outlives this suite, so it is emptied for
    // the suites that run after it in the same process.
    static void TearDownTestSuite() { guiTestApp().setStyleSheet(QString()); }

    // The steps have an order: reset, then the channel counts, then the values, because the page
    // drops values for channels past its count. The selection comes last, so the first picture
    // shows a filled channel.
    void bind(const Unit& u)
    {
        // Assigning a new host deletes the previous frame and, through Qt's parent ownership, the
        // page inside it. The old page pointer dangles until the new page is stored a few lines
        // below.
        host = std::make_unique<QFrame>();
        host->setObjectName(QStringLiteral("MainWnd")); // where the theme colours the pages
        auto* lay = new QVBoxLayout(host.get());
        lay->setContentsMargins(0, 0, 0, 0);
        page = new CLnView(host.get());
        lay->addWidget(page);
        host->resize(1300, 900);
        host->show();
        page->resetPage();
        page->setInputCount(u.inputs);
        page->setOutputCount(u.outputs);
        for (int i = 0; i < u.inputs; ++i) {
            page->setDb(-2.0 * i, i, true);
            page->setDelay(0.5 * i, i, true);
            vwData::peq e{1, float(250 * (i + 1)), float(3 - i), 1.2f};
            // The inputs have seven bands, so the eighth input of an LN93 (i = 7) wraps to band 0
            // instead of being refused.
            page->setPeq(&e, i, i % 7, true);
            page->setVoltage(i == 1, uint8_t(10 + 6 * i), i, true);
        }
        for (int o = 0; o < u.outputs; ++o) {
            page->setDb(-1.0 * o, o, false);
            page->setDelay(1.5 * o, o, false);
            vwData::hlpf_pair hp{4, 80.0f + 10 * o}, lp{13, 16000.0f - 1000 * o};
            page->setHpf(&hp, o);
            page->setLpf(&lp, o);
            vwData::peq e{1, float(400 * (o + 1)), o % 2 ? -4.0f : 5.0f, 2.0f};
            page->setPeq(&e, o, o % 9, false);
            page->setVoltage(o == 2, uint8_t(4 + 7 * o), o, false);
            std::vector<float> row(8, 0.0f);
            // One crosspoint per output, wrapped over the inputs: with four inputs, output index 5
            // takes input 5 % 4 = 1.
            row[size_t(o % u.inputs)] = 1.0f;
            page->setRoute(row, o);
        }
        page->setMute(true, 1, false);
        std::vector<int> inGroups(size_t(u.inputs));
        // With eight inputs groupSets() returns {0, 2} for id 0 and an empty set for id 2. An LN31
        // has two inputs and never reaches i == 2, so its inputs stay unlinked.
        for (int i = 0; i < u.inputs; ++i)
            inGroups[size_t(i)] = i == 2 ? 0 : i; // A and C linked
        for (const auto& [g, members] : CLnView::groupSets(inGroups, u.inputs))
            page->setGroup(g, members, true);
        std::vector<int> outGroups(size_t(u.outputs));
        for (int o = 0; o < u.outputs; ++o)
            outGroups[size_t(o)] = o < 3 ? 1 : o;
        for (const auto& [g, members] : CLnView::groupSets(outGroups, u.outputs))
            page->setGroup(g, members, false);
        page->setPresetList({"Speech", "Music", "NULL", "Live & Loud", "NULL"});
        page->setDeviceName(std::string(u.name) + " Stage Left");
        // Presets count from 1, so 2 shows "Music".
        page->setCurrentPreset(2);
        page->clearPresetAlarm();
        page->selectFirstChannel();
        settle();
    }
    // Layout requests posted by the setters run before the picture, as in the running program.
    void settle()
    {
        QCoreApplication::processEvents();
        // This grab is thrown away: it makes the page paint once, and the second event pass runs
        // whatever that paint posted.
        page->grab();
        QCoreApplication::processEvents();
    }
    void block(uint8_t id)
    {
        emit page->blockButtons()->button(id)->released();
        settle();
    }
    // The page with a window of it painted where it sits, or at `at` when given.
    QImage withWindow(QWidget* window, QPoint at = QPoint(-1, -1))
    {
        // Popups and dialogs are windows of their own and are missing from a grab of the page, so
        // the window is painted on top. A negative x means no position was given, and the window's
        // place on the screen is mapped back into the page.
        QImage img = page->grab().toImage();
        QPainter p(&img);
        p.drawPixmap(at.x() >= 0 ? at : page->mapFromGlobal(window->mapToGlobal(QPoint(0, 0))), window->grab());
        return img;
    }

    std::unique_ptr<QFrame> host;
    CLnView* page = nullptr;
};

TEST_F(LnScreenshots, ThreeUnits)
{
    for (const Unit& u : {kLn31, kLn57, kLn93}) {
        bind(u);
        saveScreenshot(page->grab().toImage(), QStringLiteral("lnpage_%1").arg(QLatin1String(u.name)).toLower());
    }
}

TEST_F(LnScreenshots, EveryBlockPage)
{
    bind(kLn57);
    const char* names[] = {"in_peq", "in_delay", "in_comp", "route", "out_peq", "out_delay", "out_limit"};
    for (uint8_t id = 0; id < 7; ++id) {
        if (id == CLnView::Route)
            emit page->routeView()->sig_reset(); // the unit's default routing
        block(id);
        if (id == CLnView::OutPeq) {
            // Index 2 is the third output. It stays remembered, so the delay and limiter pictures
            // that follow show the same output.
            page->strip(false)->setSelected(2, false);
            settle();
        }
        saveScreenshot(page->grab().toImage(), QStringLiteral("lnpage_block_%1").arg(QLatin1String(names[id])));
    }
}

TEST_F(LnScreenshots, GroupsAlarmAndChinese)
{
    bind(kLn93);
    page->showPresetAlarm();
    emit page->strip(false)->onSigGroupPressed();
    QCoreApplication::processEvents();
    // A fixed position keeps the picture independent of where the window system puts the dialog.
    // The alarm was raised before, so it is in this picture too.
    saveScreenshot(withWindow(page->outGroupDialog(), QPoint(300, 40)), "lnpage_groups");
    page->outGroupDialog()->hide();
    saveScreenshot(page->grab().toImage(), "lnpage_preset_alarm");
    page->setChineseText();
    settle();
    saveScreenshot(page->grab().toImage(), "lnpage_chinese");
    page->setEnglishText();
}

TEST_F(LnScreenshots, PresetMenuCopyDialogAndOverlay)
{
    bind(kLn57);
    auto* preset = page->findChild<QPushButton*>(QStringLiteral("pushButton_preset"));
    QImage menuShot;
    // Set up before the release is sent, because the menu opens and has to be closed again before
    // sendEvent() returns; menuShot is used straight after it.
    whenPopupShown([&](QWidget* w) {
        menuShot = withWindow(w, preset->mapTo(page, QPoint(preset->width(), 0)));
        w->close();
    });
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), preset->mapToGlobal(QPoint(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(preset, &release);
    saveScreenshot(menuShot, "lnpage_preset_menu");

    page->strip(false)->setSelected(2, false);
    QImage copyShot;
    whenModalShown([&](QWidget* w) {
        auto* d = qobject_cast<dlgTovikLnCopy*>(w);
        d->onChannelClicked(0, true);
        d->onMoudleClicked(0, true);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(); // the Qt Quick page renders its new properties
        copyShot = w->grab().toImage();
        w->close();
    });
    page->copyChannel();
    saveScreenshot(copyShot, "lnpage_copy_dialog");

    emit page->findChild<QPushButton*>(QStringLiteral("pushButton_global"))->released();
    page->globalDialog()->resize(900, 520);
    QCoreApplication::processEvents();
    // Thrown away: the overlay paints once at its new size before the grab that is saved.
    page->globalDialog()->grab();
    saveScreenshot(page->globalDialog()->grab().toImage(), "lnpage_eq_overlay");
    page->globalDialog()->close();
}

TEST_F(LnScreenshots, FixedPanelWithWindowSix)
{
    // This test shows another page class, so it builds its own host, which hides the fixture's
    // member of the same name, and never calls bind().
    QFrame host;
    host.setObjectName(QStringLiteral("MainWnd"));
    auto* lay = new QVBoxLayout(&host);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* panelPage = new sTovikVrView(&host);
    lay->addWidget(panelPage);
    host.show();
    sTovikVrView& panel = *panelPage;
    QCoreApplication::processEvents();
    emit panel.findChild<QPushButton*>(QStringLiteral("pushButton_o1peq"))->released();
    viewPeqHlpf* six = panel.peqWindows()[6];
    six->resize(700, 420);
    // Wide enough for both side by side and as high as the taller one; the black fill shows below
    // the shorter.
    QImage img(panel.width() + six->width(), std::max(panel.height(), six->height()), QImage::Format_ARGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.drawPixmap(0, 0, panel.grab());
    p.drawPixmap(panel.width(), 0, six->grab());
    // The painter has to let go of the image before it is saved.
    p.end();
    saveScreenshot(img, "lnpage_panel_window6");
}

} // namespace
