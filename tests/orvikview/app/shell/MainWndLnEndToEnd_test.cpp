// End to end on loopback: the real main window starts the real tovik, which finds a fake LN57;
// the LN page shows its name, presets, levels and groups, and a grouped fader drag, a PEQ edit, a
// route reset, a recall, an export and an import reach the fake unit as frames. Closing the
// window ends tovik.
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/pages/CLnView.h"
#include "orvikview/views/dlgGroup.h"
#include "orvikview/views/viewPeqHlpf.h"
#include "orvikview/views/viewPushers.h"
#include "orvikview/views/viewRoute.h"
#include "tests/orvikview/app/shell/MainWndEndToEnd.h"

#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr uint32_t kId = 5757;

// Frames of one command the fake unit received, waited for.
bool framesArrive(const fakes::FakeLnDevice& unit, uint8_t cmd, std::size_t n, int ms = 20000)
{
    return QTest::qWaitFor([&] { return unit.count(cmd, kId) >= n; }, ms);
}

TEST_F(MainWndEndToEnd, TheLnPageEditsAFakeLn57ThroughTheRealTovik)
{
    install(Backend::Tovik);
    config().value("[lang]") = "1";
    fakes::LnFakeUnit lnUnit;
    lnUnit.id = kId;
    lnUnit.type = 0x48;
    lnUnit.name = "GUI LN57";
    lnUnit.preset = 2;
    lnUnit.inLevels = {10, 20, 30, 40, 0, 0, 0, 0};
    fakes::FakeLnDevice& unit = addLnUnit(lnUnit);
    ASSERT_NO_FATAL_FAILURE(start());

    // The page's progress bar is modal: every run is closed at once, so the flows return.
    QTimer progressCloser;
    progressCloser.setInterval(5);
    QObject::connect(&progressCloser, &QTimer::timeout, [] {
        if (auto* d = qobject_cast<dlgProgress*>(QApplication::activeModalWidget()))
            d->finish();
    });
    progressCloser.start();

    const QString searchKey = QStringLiteral("\u03a3c5700");
    ASSERT_TRUE(waitForSearchKeys(wnd().netSearchMenu(), {searchKey}));
    ASSERT_NO_FATAL_FAILURE(netSearch(searchKey));
    ASSERT_TRUE(waitForHeaders(1));
    const std::string key = "Digital Processor/\xCE\xA3"
                            "c5700/5757";
    ASSERT_EQ(wnd().server().getPresetList(key).size(), 50u);

    // The page shows the unit: name, presets, channel values and groups.
    wnd().openDevicePage(key);
    CLnView* page = wnd().lnPage();
    ASSERT_EQ(wnd().stackedWidget()->currentWidget(), page);
    EXPECT_TRUE(page->deviceName().contains(QStringLiteral("GUI LN57"))) << page->deviceName().toStdString();
    ASSERT_EQ(page->presetNames().size(), 50);
    EXPECT_EQ(page->presetNames().at(2), QStringLiteral("Preset 3"));
    EXPECT_EQ(page->currentPreset(), 2);
    EXPECT_EQ(page->inputCount(), 4);
    EXPECT_EQ(page->outputCount(), 8);
    EXPECT_DOUBLE_EQ(page->strip(true)->db(1), double(fakes::FakeLnDevice::gainOf(false, 1)));
    EXPECT_EQ(page->inGroupDialog()->sameGroupMembers(0), (std::set<int>{0, 1, 2, 3})) << "every input in group 0";
    // Levels arrive from tovik's poll while the page shows the unit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->strip(true)->volume(3) == 66 - 40; }, 20000))
        << "meter of input D: " << page->strip(true)->volume(3);

    // A grouped fader drag: the first held value and the release each reach all four inputs.
    unit.clearRequests();
    page->groupTimer()->stop();
    emit page->strip(true)->onSigDb(0, -7.0, true);
    emit page->strip(true)->onSigDb(0, -7.5, true); // inside the gate: nothing
    emit page->strip(true)->onSigDb(0, -8.0, false);
    EXPECT_TRUE(framesArrive(unit, 1, 8)) << "gain frames: " << unit.count(1, kId);
    QTest::qWait(100);
    EXPECT_EQ(unit.count(1, kId), 8u) << "two bursts of four";

    // A PEQ edit on output 2, band 3.
    page->strip(false)->setSelected(2, false);
    vwData::peq band{1, 1500.0f, -4.0f, 2.0f};
    page->peqView(false)->setPeq(2, 3, band);
    emit page->peqView(false)->onsigPeqChanged(2, 3, band, false);
    EXPECT_TRUE(framesArrive(unit, 4, 1));

    // A route reset sends one row per output.
    emit page->routeView()->sig_reset();
    EXPECT_TRUE(framesArrive(unit, 9, 8)) << "route frames: " << unit.count(9, kId);

    // A recall of preset 3: tovik reads the unit's scene again, then the page is rebuilt.
    unit.clearRequests();
    page->setPresetList({}); // only the rebuild fills it again
    emit page->onsigPresetCall(3);
    EXPECT_TRUE(framesArrive(unit, 12, 1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->presetNames().size() == 50 && page->currentPreset() == 3; }, 20000))
        << "preset " << page->currentPreset() << ", " << page->presetNames().size() << " names";
    EXPECT_EQ(wnd().stackedWidget()->currentWidget(), page);

    // Export: tovik writes the type byte and the image.
    const QString file = QDir(workingDir()).filePath("ln57.json");
    emit page->onsigSaveToPc(file);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(file).size() == 28207; }, 20000))
        << "file size " << QFileInfo(file).size();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(uint8_t(f.read(1).at(0)), 0x48);
    f.close();

    // Import: the image goes back to the unit frame by frame (196 for an LN57).
    unit.clearRequests();
    emit page->onsigLoadFromPc(file);
    EXPECT_TRUE(framesArrive(unit, 2, 8, 30000)) << "output gain frames of the replay: " << unit.count(2, kId);
    EXPECT_TRUE(framesArrive(unit, 4, 72, 30000)) << "output PEQ frames of the replay: " << unit.count(4, kId);

    closeAndExpectBackendsEnd();
}

} // namespace
