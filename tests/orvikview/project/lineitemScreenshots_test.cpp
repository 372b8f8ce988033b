// Renders the line-array items, their menu and dialogs, the device-type tree and the project
// tree's LEDs to PNG files for a person to look at. Files go to $VELMORA_SCREENSHOT_DIR (default
// <build>/screenshots); tests/lineitem_screenshots.sh runs this under Xvfb.
#include "common/AppConfig.h"
#include "orvikview/app/shell/themeMan.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/LedDelegate.h"
#include "orvikview/project/adb.h"
#include "orvikview/project/dlgCopyDir.h"
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/dlgLineArraySetting.h"
#include "orvikview/project/dlgLoadArrays.h"
#include "orvikview/project/machTreeWidget.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"
#include "tests/orvikview/ProgramLook.h"
#include "tests/orvikview/ScreenshotFile.h"
#include "tests/support/TempFolderTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// The dark pane the project page puts its trees on.
const QString kCanvasPane = QStringLiteral("QTreeWidget{background-color:rgb(30,30,32);}");

// Gives each test its own adb folder and store, while font, theme and palette are set once for the
// whole suite.
class lineitemScreenshots : public TempFolderTest
{
protected:
    lineitemScreenshots() : TempFolderTest("lineitem_shots") {}

    // Runs once before the first test, so that font, theme and colours are in place before any
    // widget is created or painted.
    static void SetUpTestSuite()
    {
        useProgramFont();
        useProgramTheme();
        fillColorPalette(16);
    }

    // The order matters: the base class goes first because m_dir is used right after it, and the
    // root is set before adb::init so that init works in the test's folder.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        adb::setRoot(m_dir + "/adb");
        // Keeps what init prints out of the test log. The capture has to be ended before another
        // can start, so the text is fetched even though it is not used.
        testing::internal::CaptureStdout();
        adb::init(store);
        testing::internal::GetCapturedStdout();
        // The configuration is one shared instance, so the language is set before each test
        // instead of relying on what an earlier one left.
        AppConfig::instance().setLang(1);
    }
    // Undoes SetUp in reverse: adb is pointed away from the temporary folder before the base class
    // finishes with it.
    void TearDown() override
    {
        adb::setRoot("./adb");
        TempFolderTest::TearDown();
    }

    // Shows the widget only if it is hidden, so a menu that is already open or a dialog saved
    // twice stays as it is. The ASSERT leaves only this helper: the picture is skipped and the
    // calling test goes on.
    static void save(QWidget* w, const QString& name)
    {
        if (!w->isVisible()) {
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        // Lets queued layout and paint events run, so the grab shows the latest state.
        QApplication::processEvents();
        saveScreenshot(w->grab().toImage(), name);
    }

    // The item alone on a dark canvas, with a margin.
    static void saveItem(QGraphicsScene& scene, QGraphicsItem* item, const QString& name)
    {
        // Taken in scene coordinates, so the item may stand anywhere. The margin adds 40 to each
        // dimension: an item of 150 by 60 gives a picture of 190 by 100.
        const QRectF area = item->sceneBoundingRect().adjusted(-20, -20, 20, 20);
        QImage img(area.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so the background has to be filled before painting.
        img.fill(QColor(30, 30, 32));
        QPainter p(&img);
        // Source and target have the same size, so nothing is scaled. Whatever else lies in that
        // area of the scene is drawn too, which is why items saved this way need space between
        // them.
        scene.render(&p, QRectF(QPointF(0, 0), area.size()), area);
        // The painter has to let go of the image before it is saved.
        p.end();
        saveScreenshot(img, name);
    }

    // The scene owns the new item, so the caller must not delete it.
    xImageTextItem* device(QGraphicsScene& scene, const QString& label)
    {
        auto* i = new xImageTextItem(QRectF(0, 0, 150, 60), QPixmap(), label);
        scene.addItem(i);
        return i;
    }

    // The items are given a pointer to this map. As a fixture member it outlives the scenes and
    // items that are local to a test body.
    adb::arrMap store;
};

TEST_F(lineitemScreenshots, Items)
{
    // The three arrays share one scene and are placed at x 0, 300 and 600 to keep them out of each
    // other's pictures. The scene deletes them at the end of the test.
    QGraphicsScene scene(0, 0, 2000, 2000);
    auto* none = new xSpeakerLineArrayItem(&store, "Empty", 0);
    scene.addItem(none);
    saveItem(scene, none, "lineitem_0units");

    auto* three = new xSpeakerLineArrayItem(&store, "Stage Left", 3);
    three->setPos(300, 20);
    scene.addItem(three);
    // Slots count from 0. Only 0 and 1 are filled, so the picture also shows an empty slot 2.
    three->loadItem(device(scene, "TQ61W-1"), 0);
    three->loadItem(device(scene, "TQ61W-2"), 1);
    three->setUnitMute(0, true);
    three->setUnitLight(1, true);
    // Only the path is stored in the slot; the test writes no file there.
    adb::slotOf(store, "Stage Left", 0)->flink = adb::slotFilePath("Stage Left", 0);
    saveItem(scene, three, "lineitem_3units");

    auto* twelve = new xSpeakerLineArrayItem(&store, "Main PA", 12);
    twelve->setPos(600, 20);
    scene.addItem(twelve);
    // Leaves slots 4 and 9 empty. Labels are one higher than the slot, so "Speaker 5" and "Speaker
    // 10" are the ones absent from the picture.
    for (int i = 0; i < 12; i += 1)
        if (i != 4 && i != 9)
            twelve->loadItem(device(scene, QString("Speaker %1").arg(i + 1)), i);
    twelve->groupDialog()->setGroup(0, {0, 1, 2});
    twelve->groupDialog()->setGroup(5, {5, 6});
    // A group need not be contiguous or named after its lowest member: group 8 holds 7, 8, 10 and
    // 11 and skips the empty slot 9.
    twelve->groupDialog()->setGroup(8, {7, 8, 10, 11});
    for (int i : {0, 2, 5, 6})
        adb::slotOf(store, "Main PA", i)->flink = adb::slotFilePath("Main PA", i);
    twelve->setUnitMute(5, true);
    twelve->setUnitMute(6, true);
    twelve->setUnitLight(2, true);
    saveItem(scene, twelve, "lineitem_12units");
}

TEST_F(lineitemScreenshots, MenuInBothLanguages)
{
    xSpeakerLineArrayItem item(&store, "Menu", 1);
    QMenu* menu = item.menu();
    // popup() returns at once, where exec() would block until someone chose an entry. The wait
    // below is needed because the menu may not be on screen yet.
    menu->popup(QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    save(menu, "lineitem_menu_en");
    // Closed before the language changes, so the second popup opens with the new texts.
    menu->hide();
    item.setChineseText();
    menu->popup(QPoint(200, 200));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    save(menu, "lineitem_menu_zh");
    menu->hide();
}

// Each dialog lives in its own block and is gone before the next one opens.
TEST_F(lineitemScreenshots, Dialogs)
{
    {
        xSpeakerLineArrayItem item(&store, "Grid", 6);
        dlgLineArraySetting* dlg = item.groupDialog();
        dlg->setGroup(0, {0, 1, 2});
        dlg->setGroup(4, {4, 5});
        save(dlg, "lineitem_dlgLineArraySetting");
        dlg->hide();
    }
    {
        dlgCopyDir dlg;
        dlg.setEnglishText();
        save(&dlg, "lineitem_dlgCopyDir_en");
        dlg.setChineseText();
        // Moves the check, so the two pictures of this dialog also show both directions.
        dlg.speakerToGroupBox()->click();
        save(&dlg, "lineitem_dlgCopyDir_zh");
    }
    {
        dlgCreateLineArray dlg;
        dlg.setWindowTitle("Create Array");
        // Pins the dialog to the size of its form, so a window manager cannot stretch it in the
        // picture.
        dlg.setFixedSize(dlg.size());
        dlg.nameEdit()->setText("Stage Left");
        // Index 5 shows as 6 speakers.
        dlg.countBox()->setCurrentIndex(5);
        save(&dlg, "lineitem_dlgCreateLineArray");
    }
    {
        dlgLoadArrays dlg;
        dlg.setWindowTitle("Load Array");
        dlg.setFixedSize(dlg.size());
        dlg.setArrays({"Main PA", "Stage Left", "Stage Right"});
        save(&dlg, "lineitem_dlgLoadArrays");
    }
}

TEST_F(lineitemScreenshots, TypeTreeAndLeds)
{
    {
        machTreeWidget tree;
        tree.setStyleSheet(kCanvasPane);
        tree.resize(260, 220);
        tree.addTypePair("Speaker", "TQ61W");
        tree.addTypePair("Digital Processor", "TQ508RW");
        tree.addTypePair("Digital Processor", "LN31");
        tree.addTypePair("Digital Processor", "LN57");
        tree.addTypePair("Digital Processor", "LN93");
        save(&tree, "lineitem_typetree");
    }
    QTreeWidget tree;
    tree.setStyleSheet(kCanvasPane);
    tree.setHeaderHidden(true);
    tree.resize(300, 200);
    // setItemDelegate() does not take ownership, so the tree is made the parent to delete the
    // delegate.
    auto* led = new LedDelegate(&tree);
    tree.setItemDelegate(led);
    auto* project = new QTreeWidgetItem(&tree, QStringList{"---"});
    auto* family = new QTreeWidgetItem(project, QStringList{"Speaker"});
    auto* model = new QTreeWidgetItem(family, QStringList{"TQ61W"});
    const char* names[] = {"Offline (0)", "Reading (1)", "Ready (2)", "Other (3)"};
    // The state doubles as the index into the row names, so both have to cover 0 to 3.
    for (int stat = 0; stat < 4; ++stat) {
        auto header = kyv::dev_headers::create();
        header->stat = static_cast<uint8_t>(stat);
        auto* row = new QTreeWidgetItem(model, QStringList{names[stat]});
        row->setData(0, GuiKey::dataRole, QVariant::fromValue(GuiKey::treeNodeData{nullptr, header}));
        // The header must outlive the picture: the row holds it through the variant.
    }
    tree.expandAll();
    led->setBlinkPhase(true);
    save(&tree, "lineitem_leds_bright");
    led->setBlinkPhase(false);
    // The tree is already visible and save() will not show it again, so a repaint is queued for
    // the dark phase.
    tree.viewport()->update();
    save(&tree, "lineitem_leds_dark");
}

} // namespace
