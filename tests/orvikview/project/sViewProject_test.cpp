// The project page offscreen on a temporary store: its form and texts, the device registry on the
// tree and the canvas, selection and the TQ61W light, and the odd reports it must survive.
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/LedDelegate.h"
#include "tests/orvikview/project/ProjectPageFixture.h"

#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QSplitter>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace projectpage;

// Shorthands for the page's table and project tree. Rows of the table are type, model, address,
// alias and unit count, with captions in column 0 and values in column 1. value() and caption()
// use the cell without a check, so the row must have an item; the first test makes sure that all
// five do.
class ProjectPage : public ProjectPageTest
{
protected:
    QTableWidget* table() { return page->propertyTable(); }
    QString value(int row) { return table()->item(row, 1)->text(); }
    QString caption(int row) { return table()->item(row, 0)->text(); }
    QTreeWidget* tree() { return page->projectTree(); }
};

// --- form and texts ---

TEST_F(ProjectPage, BuildsItsFormTableAndDialogs)
{
    EXPECT_EQ(page->objectName(), "sViewProject");
    EXPECT_EQ(page->windowTitle(), "Form");
    // These names are how child widgets are found from outside; findChild() gives null when one
    // was renamed or dropped.
    for (const char* name : {"treeWidget_pro", "graphicsView_mach", "widget_machtb_roi", "treeWidget_mach",
                             "tableWidget_mach", "splitter"})
        EXPECT_NE(page->findChild<QWidget*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(page->findChild<QSplitter*>("splitter")->count(), 3);
    EXPECT_TRUE(tree()->isHeaderHidden());
    EXPECT_EQ(tree()->headerItem()->text(0), "Project list");

    ASSERT_EQ(table()->columnCount(), 2);
    ASSERT_EQ(table()->rowCount(), 5);
    // isVisible() is true only while the parents are shown too, so this check relies on the page
    // being on screen.
    EXPECT_TRUE(table()->horizontalHeader()->isVisible());
    EXPECT_FALSE(table()->verticalHeader()->isVisible());
    EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), "Property");
    EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), "Value");
    const char* captions[] = {"Primary Type", "Secondary Type", "Address", "Alias", "Unit Counts"};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(caption(row), captions[row]);
        EXPECT_TRUE(value(row).isEmpty()) << row;
        EXPECT_EQ(table()->item(row, 1)->flags(), Qt::NoItemFlags) << "cells are shown, never edited";
    }
    // The unit count concerns arrays alone, so its row stays hidden until an array is chosen.
    EXPECT_TRUE(table()->isRowHidden(4));

    EXPECT_EQ(page->createDialog()->windowTitle(), "Create Array");
    EXPECT_EQ(page->loadDialog()->windowTitle(), "Load Array");
    // The starting size of the canvas. It can grow to the right when many devices are reported.
    EXPECT_EQ(page->scene()->sceneRect(), QRectF(0, 0, 2000, 2000));
    // The timer flips the LED phase, so a full bright and dark cycle takes two ticks, one second.
    EXPECT_EQ(page->blinkTimer()->interval(), 500);
    EXPECT_TRUE(page->blinkTimer()->isActive());
}

TEST_F(ProjectPage, OffersTheStoredArraysSortedWhenBuilt)
{
    // The stored names are read when the page is built. The fixture's page is therefore dropped
    // first and a new one made once the arrays exist.
    page.reset();
    adb::arrMap other;
    // Keeps the output of the store and the page out of the test log. gtest allows one capture at
    // a time, so the matching GetCapturedStdout() below must always follow.
    testing::internal::CaptureStdout();
    adb::init(other);
    // Created out of order on purpose: a list in order of creation would begin with "Zed".
    for (const char* name : {"Zed", "Left", "Mid"})
        adb::createArray(other, name, 2);
    page = std::make_unique<sViewProject>();
    testing::internal::GetCapturedStdout();
    QComboBox* names = page->loadDialog()->nameBox();
    ASSERT_EQ(names->count(), 3);
    EXPECT_EQ(names->itemText(0), "Left");
    EXPECT_EQ(names->itemText(1), "Mid");
    EXPECT_EQ(names->itemText(2), "Zed");
}

TEST_F(ProjectPage, SwitchesItsTextsAndTheArrayMenus)
{
    // Placed before the language changes, so the switch has to reach the menu of an item that
    // already exists and not merely those made later.
    xSpeakerLineArrayItem* array = createArray("Left", 2);
    ASSERT_NE(array, nullptr);
    page->setChineseText();
    EXPECT_EQ(table()->horizontalHeaderItem(0)->text(), QString::fromUtf8("属性"));
    EXPECT_EQ(table()->horizontalHeaderItem(1)->text(), QString::fromUtf8("值"));
    EXPECT_EQ(caption(0), QString::fromUtf8("主类型"));
    EXPECT_EQ(caption(1), QString::fromUtf8("次类型"));
    EXPECT_EQ(caption(2), QString::fromUtf8("地址"));
    EXPECT_EQ(caption(3), QString::fromUtf8("设备名称"));
    // This caption reads the same in both languages.
    EXPECT_EQ(caption(4), "Unit Counts");
    EXPECT_EQ(array->action(xSpeakerLineArrayItem::Action::SaveParams)->text(), QString::fromUtf8("参数保存"));
    // Switching back shows that the texts are set anew each time and do not depend on the language
    // the page started with.
    page->setEnglishText();
    EXPECT_EQ(caption(3), "Alias");
    EXPECT_EQ(array->action(xSpeakerLineArrayItem::Action::SaveParams)->text(), "Save Params");
}

// --- registry ---

TEST_F(ProjectPage, FirstDeviceBuildsItsBranchAndSelectsIt)
{
    xImageTextItem* icon = report(speaker61("10.0.0.5", "Hall left"));
    ASSERT_NE(icon, nullptr);
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    // With no project present the first device gets one named "---". Below it the tree has fixed
    // levels: type, model, then the device as a leaf.
    QTreeWidgetItem* project = tree()->topLevelItem(0);
    EXPECT_EQ(project->text(0), "---");
    ASSERT_EQ(project->childCount(), 1);
    EXPECT_EQ(project->child(0)->text(0), "Speaker");
    ASSERT_EQ(project->child(0)->childCount(), 1);
    QTreeWidgetItem* model = project->child(0)->child(0);
    EXPECT_EQ(model->text(0), "TQ61W");
    ASSERT_EQ(model->childCount(), 1);
    QTreeWidgetItem* leaf = model->child(0);
    EXPECT_EQ(leaf->text(0), "Hall left");
    EXPECT_EQ(tree()->currentItem(), leaf);
    EXPECT_TRUE(model->isExpanded());
    EXPECT_EQ(page->currentProjectItem(), project);
    EXPECT_EQ(page->has_treeitem_from_mach("Speaker/TQ61W/10.0.0.5"), leaf);

    // The leaf and the icon point to each other, and the leaf also holds the header. Selection
    // uses these links to get from one view to the other, so both sides must be set when a device
    // is added.
    const GuiKey::treeNodeData node = leaf->data(0, GuiKey::dataRole).value<GuiKey::treeNodeData>();
    EXPECT_EQ(node.item, icon);
    EXPECT_EQ(icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().item, leaf);
    EXPECT_EQ(node.header, page->has_machptr("Speaker/TQ61W/10.0.0.5"));
    EXPECT_EQ(icon->pos(), QPointF(20, 20));
    EXPECT_EQ(icon->text(), "Hall left");
    EXPECT_EQ(icon->boundingRect(), QRectF(0, 0, 150, 60));
    EXPECT_EQ(icon->pixmap().size(), QSize(150, 40));
}

TEST_F(ProjectPage, ABurstOfReportsEndsOnTheLastDeviceInSight)
{
    // A search reports many devices in one turn of the event loop.
    for (int n = 0; n < 120; ++n)
        report(speaker61("10.0.1." + std::to_string(n), "Unit " + std::to_string(n)));
    QTreeWidgetItem* last = page->has_treeitem_from_mach("Speaker/TQ61W/10.0.1.119");
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(tree()->currentItem(), last);
    // Exactly one row may be selected: 120 reports, each choosing its device, must not leave a
    // trail of selected rows.
    EXPECT_EQ(tree()->selectedItems(), QList<QTreeWidgetItem*>{last});
    // The row's place in view is checked only after the pending events have run, since Qt trees
    // may put off their layout.
    QCoreApplication::processEvents();
    EXPECT_EQ(tree()->currentItem(), last);
    EXPECT_TRUE(tree()->viewport()->rect().contains(tree()->visualItemRect(last))) << "scrolled to the new device";
}

TEST_F(ProjectPage, PlacesIconsInColumnsThatGoOnToTheRight)
{
    // 26 times 9 is 234 devices. A column holds 25, so they fill nine columns and put nine icons
    // in a tenth, enough to pass the right edge of the first canvas.
    std::vector<QPointF> at;
    for (int i = 0; i < 26 * 9; ++i)
        at.push_back(report(device("Speaker", "TQ508RW", std::to_string(i), "u"))->pos());
    EXPECT_EQ(at[0], QPointF(20, 20));
    EXPECT_EQ(at[1], QPointF(20, 100));
    // Rows are 80 apart: 20 + 24 * 80 = 1940. One more would start at 2020, below the canvas.
    EXPECT_EQ(at[24], QPointF(20, 1940)) << "the last of a column";
    EXPECT_EQ(at[25], QPointF(265, 20)) << "the 26th starts the second column";
    // Columns are 245 apart, so the ninth starts at 20 + 8 * 245 = 1980. An icon 150 wide ends at
    // 2130 there, which is past the original width of 2000.
    EXPECT_EQ(at[25 * 8], QPointF(20 + 8 * 245, 20));
    // Every icon stays on the canvas, past the first 2000 too; the columns keep their height.
    const QRectF area = page->scene()->sceneRect();
    // The last icon sits in the tenth column at x = 20 + 9 * 245 = 2225, so the scene has to reach
    // at least 2375.
    EXPECT_GE(area.right(), at.back().x() + 150);
    EXPECT_EQ(area.height(), 2000);
    EXPECT_EQ(at[25 * 9 - 1].y(), 1940);
}

TEST_F(ProjectPage, DeviceKindsGetTheirPictureAndFlags)
{
    // The picture decides whether a device is accepted at all: an empty path means the report is
    // refused. The movable column also gives the expected selectable flag, as the two go together.
    struct Case {
        const char* ty1;
        const char* ty2;
        QString picture;
        bool movable;
    } cases[] = {
        {"Digital Processor", "LN57", ":/resource/icon/lnmach.PNG", false},
        {"Speaker", "TQ61W", ":/resource/icon/speakermach.png", true},
        {"Speaker", "TQ508RW", ":/resource/icon/diyin.PNG", true},
        {"Speaker", "", ":/resource/icon/diyin.PNG", true}, // an empty model word is still a speaker
        {"Mixer", "M1", QString(), false},                  // no picture: no device
        {"", "", QString(), false},
    };
    // Gives each case its own address, so no report is taken for a device that is already known.
    int n = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(sViewProject::pixmapPathOf(c.ty1, c.ty2), c.picture) << c.ty1 << "/" << c.ty2;
        xImageTextItem* icon = report(device(c.ty1, c.ty2, std::to_string(n++), "x"));
        if (c.picture.isEmpty()) {
            EXPECT_EQ(icon, nullptr);
            continue;
        }
        ASSERT_NE(icon, nullptr) << c.ty1;
        EXPECT_EQ(bool(icon->flags() & QGraphicsItem::ItemIsMovable), c.movable) << c.ty1;
        EXPECT_EQ(bool(icon->flags() & QGraphicsItem::ItemIsSelectable), c.movable) << c.ty1;
    }
}

TEST_F(ProjectPage, UnknownKindMakesNoTreeItems)
{
    report(speaker61("1", "a"));
    // Counted after a valid device, so the project exists and a branch for the unknown type would
    // raise the number.
    const int before = tree()->topLevelItem(0)->childCount();
    EXPECT_EQ(report(device("Mixer", "M1", "2", "m")), nullptr);
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), before);
    // The refused device must not stay in the registry either, or later lookups would find a
    // header that has no icon and no leaf.
    EXPECT_EQ(page->has_machptr("Mixer/M1/2"), nullptr);
    EXPECT_TRUE(logged("Mixer"));
    // A null header is logged and otherwise ignored.
    page->add_new_device(nullptr);
    EXPECT_TRUE(logged("without a header"));
}

TEST_F(ProjectPage, ProcessorIconsStayWhereTheyArePutSpeakersMove)
{
    xImageTextItem* ln = report(device("Digital Processor", "LN57", "7", "LN"));
    xImageTextItem* tq = report(speaker61("8", "TQ"));
    const QPointF lnAt = ln->pos();
    // The same movement is tried on both icons. The processor's is not movable and must not shift
    // at all.
    drag(centreOf(ln), centreOf(ln) + QPointF(300, 0));
    EXPECT_EQ(ln->pos(), lnAt);
    const QPointF tqAt = tq->pos();
    drag(centreOf(tq), centreOf(tq) + QPointF(300, 0));
    // A tolerance of 2 allows for mouse positions being whole pixels.
    EXPECT_NEAR(tq->pos().x(), tqAt.x() + 300, 2);
}

TEST_F(ProjectPage, AReportOfAKnownDeviceMergesIntoItsFirstHeader)
{
    // The test holds the same shared header as the page, so changes made by a later merge can be
    // read through first.
    kyv::devheader_ptr first = speaker61("5", "Old");
    first->coms = {"udp:a"};
    first->stat = 1;
    first->vir = true;
    xImageTextItem* icon = report(first);
    const int rows = tree()->topLevelItem(0)->child(0)->child(0)->childCount();
    // Set offline to show that a new report, besides merging its data, brings the device back
    // online.
    page->dev_disable_online("Speaker/TQ61W/5");
    EXPECT_FALSE(page->mach_isonline("Speaker/TQ61W/5"));

    // Same key, but a new name, state, pid and one more path. Everything is copied into the first
    // header, and the second object is not kept.
    kyv::devheader_ptr again = speaker61("5", "New", 2);
    again->pid = 4;
    again->coms = {"udp:a", "udp:b"};
    page->add_new_device(again);
    EXPECT_EQ(page->has_machptr("Speaker/TQ61W/5"), first) << "the page keeps the first header";
    EXPECT_TRUE(page->mach_isonline("Speaker/TQ61W/5"));
    EXPECT_EQ(first->name, "New");
    EXPECT_EQ(first->pid, 4);
    EXPECT_EQ(first->coms, (std::set<std::string>{"udp:a", "udp:b"}));
    EXPECT_EQ(first->stat, 2) << "a virtual device's new state reaches its LED";
    // A merge changes the header but not the texts already shown, so the icon keeps its old name
    // while first->name is "New". No second leaf appears either.
    EXPECT_EQ(icon->text(), "Old");
    EXPECT_EQ(tree()->topLevelItem(0)->child(0)->child(0)->childCount(), rows);

    kyv::devheader_ptr fewer = speaker61("5", "New");
    // One path against the two already known: the smaller set is ignored, so the paths stay as
    // they were even though "udp:c" is new.
    fewer->coms = {"udp:c"};
    page->add_new_device(fewer);
    EXPECT_EQ(first->coms, (std::set<std::string>{"udp:a", "udp:b"})) << "fewer paths never replace more";

    // The table reads the header: the new name shows the next time the device is chosen.
    click(centreOf(icon));
    EXPECT_EQ(value(3), "New");
}

TEST_F(ProjectPage, RenameStaysOverAReportWithTheOldName)
{
    xImageTextItem* icon = report(speaker61("9", "Before"));
    // A rename changes the texts on the icon and the leaf and leaves header->name alone, as the
    // last line shows. Since a repeated report does not touch those texts, the old name in it
    // cannot undo the rename.
    page->dev_rename("Speaker/TQ61W/9", "After");
    // A key that is not registered is passed over without effect.
    page->dev_rename("Speaker/TQ61W/other", "Nobody");
    page->add_new_device(speaker61("9", "Before"));
    EXPECT_EQ(icon->text(), "After");
    EXPECT_EQ(page->has_treeitem_from_mach("Speaker/TQ61W/9")->text(0), "After");
    EXPECT_EQ(page->has_machptr("Speaker/TQ61W/9")->name, "Before");
}

TEST_F(ProjectPage, NamesAreDecodedWhateverTheirBytes)
{
    // The third name holds two bytes that are invalid in UTF-8, and each becomes one replacement
    // character. The last has a zero byte inside, so its length of 6 is given explicitly: a plain
    // C string would end after "nul", and the shown text must keep all six characters.
    struct Case {
        std::string ty2;
        std::string name;
        QString shown;
    } cases[] = {
        {"LN93\xCE\xA3",
         "Z\xC3\xBC"
         "ri",
         QString::fromUtf8("Züri")}, // the sigma marks UTF-8 names
        {"LN57", "Hall", "Hall"},
        {"LN31", std::string("bad\xFF\xFE", 5), QString::fromUtf8("bad\xEF\xBF\xBD\xEF\xBF\xBD")}, // not UTF-8
        {"LN58", std::string("nul\0in", 6), QString::fromUtf8("nul\0in", 6)},
    };
    int n = 0;
    for (const Case& c : cases) {
        xImageTextItem* icon = report(device("Digital Processor", c.ty2, std::to_string(n++), c.name));
        ASSERT_NE(icon, nullptr) << c.ty2;
        EXPECT_EQ(icon->text(), c.shown) << c.ty2;
        // The leaf is reached through the icon's data, so both views are checked to show the same
        // decoded text.
        EXPECT_EQ(icon->data(GuiKey::dataRole).value<GuiKey::xitemData>().item->text(0), c.shown) << c.ty2;
    }
}

TEST_F(ProjectPage, ProjectsTakeNewDevices)
{
    page->add_project("Stage");
    // Adding a project does not make it current. The first device does: it goes into the existing
    // project, which is current from then on.
    EXPECT_EQ(page->currentProjectItem(), nullptr);
    report(speaker61("1", "a"));
    ASSERT_EQ(tree()->topLevelItemCount(), 1) << "no \"---\" while a project exists";
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), "Stage");
    EXPECT_EQ(page->currentProjectItem(), tree()->topLevelItem(0));

    page->add_project("Hall");
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), "Hall") << "added at the top";
    report(speaker61("2", "b"));
    // "Stage" moved from index 0 to 1 when "Hall" was put above it, and still receives the device:
    // the current project follows the item, not its position.
    EXPECT_EQ(tree()->topLevelItem(1)->child(0)->child(0)->childCount(), 2) << "the current project takes it";

    // A press in the other project makes it current for the next device.
    QTreeWidgetItem* hall = tree()->topLevelItem(0);
    emit tree()->itemPressed(hall, 0);
    report(speaker61("3", "c"));
    // One child is the new type branch; the pressed project takes the device although "Stage"
    // already has a branch of that type.
    EXPECT_EQ(hall->childCount(), 1);
}

TEST_F(ProjectPage, OnlineFlagsAndCommunicationPaths)
{
    kyv::devheader_ptr a = speaker61("1", "a");
    // Device a can be reached over two paths, b and c over one each. Losing com3 therefore leaves
    // a with a path, takes the last one from c and does not concern b.
    a->coms = {"com3", "udp"};
    kyv::devheader_ptr b = speaker61("2", "b");
    b->coms = {"udp"};
    kyv::devheader_ptr c = device("Speaker", "TQ508RW", "3", "c");
    c->coms = {"com3"};
    report(a);
    report(b);
    report(c);
    page->add_dev_type("Speaker", "TQ61W");
    page->add_dev_type("Speaker", "TQ508RW");

    // Removes the path from the headers and returns the keys of the devices that had it, including
    // a, which still has udp. It does not clear the online flag: c has no path left and is still
    // online below.
    EXPECT_EQ(page->dev_disable_online_from_usecom("com3"),
              (std::set<std::string>{"Speaker/TQ61W/1", "Speaker/TQ508RW/3"}));
    EXPECT_EQ(a->coms, std::set<std::string>{"udp"});
    EXPECT_TRUE(c->coms.empty());
    EXPECT_TRUE(page->dev_disable_online_from_usecom("com9").empty()) << "no device used it";

    // Removing a type takes its devices offline, whatever paths they have left. Devices of the
    // other model are not affected, and the icons and leaves remain.
    page->remove_dev_type("Speaker", "TQ61W");
    EXPECT_FALSE(page->typeTree()->hasTypePair("Speaker", "TQ61W"));
    EXPECT_TRUE(page->typeTree()->hasTypePair("Speaker", "TQ508RW"));
    EXPECT_FALSE(page->mach_isonline("Speaker/TQ61W/1"));
    EXPECT_FALSE(page->mach_isonline("Speaker/TQ61W/2"));
    EXPECT_TRUE(page->mach_isonline("Speaker/TQ508RW/3"));
    EXPECT_NE(page->iconOf("Speaker/TQ61W/1"), nullptr) << "items stay";

    // Lookups with an unknown key answer false or null instead of creating an entry.
    EXPECT_FALSE(page->mach_isonline("no/such/key"));
    EXPECT_EQ(page->has_machptr("no/such/key"), nullptr);
    EXPECT_EQ(page->has_treeitem_from_mach("no/such/key"), nullptr);
    // Nothing is checked after this call; it only has to return without touching a missing device.
    page->dev_disable_online("no/such/key");
}

TEST_F(ProjectPage, TypesGoToTheTypeTreeNotTheProjectTree)
{
    page->add_dev_type("Speaker", "TQ61W");
    page->add_dev_type("Digital Processor", "LN57");
    // A pair needs both words. With either one empty it is refused and logged, so the tree keeps
    // two top rows.
    page->add_dev_type("", "LN57");
    page->add_dev_type("Speaker", "");
    EXPECT_TRUE(page->typeTree()->hasTypePair("Speaker", "TQ61W"));
    EXPECT_TRUE(page->typeTree()->hasTypePair("Digital Processor", "LN57"));
    EXPECT_EQ(page->typeTree()->topLevelItemCount(), 2) << "empty words are refused";
    EXPECT_TRUE(logged("empty word"));
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
}

// --- selection ---

TEST_F(ProjectPage, PressesAndDoubleClicksSelectTheDevice)
{
    xImageTextItem* ln = report(device("Digital Processor", "LN57", "id7", "LN"));
    xImageTextItem* tq = report(speaker61("10.0.0.9", "TQ"));
    QSignalSpy pressed(page.get(), &sViewProject::onsig_pressed_dev);
    // Two signals with different meanings: a single press reports onsig_pressed_dev and fills the
    // table, while onsig_select_dev waits for a double click.
    QSignalSpy selected(page.get(), &sViewProject::onsig_select_dev);

    click(centreOf(ln));
    ASSERT_EQ(pressed.count(), 1) << "emitted though nothing listens";
    EXPECT_EQ(pressed[0][1].toString(), "LN57");
    EXPECT_EQ(value(0), "Digital Processor");
    EXPECT_EQ(value(1), "LN57");
    EXPECT_EQ(value(2), "id7");
    EXPECT_EQ(value(3), "LN");
    EXPECT_EQ(tree()->currentItem(), page->has_treeitem_from_mach("Digital Processor/LN57/id7"));
    EXPECT_EQ(selected.count(), 0);

    doubleClick(centreOf(tq));
    // A double click also contains presses, but it must choose the device once, not once per
    // press.
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected[0][0].toString(), "Speaker");
    EXPECT_EQ(selected[0][1].toString(), "TQ61W");
    EXPECT_EQ(selected[0][2].toString(), "10.0.0.9");
    EXPECT_EQ(tree()->currentItem(), page->has_treeitem_from_mach("Speaker/TQ61W/10.0.0.9"));

    QTreeWidgetItem* lnRow = page->has_treeitem_from_mach("Digital Processor/LN57/id7");
    // A double click on a leaf sends the same signal as one on the icon, so both ways lead to the
    // device.
    emit tree()->itemDoubleClicked(lnRow, 0);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected[1][2].toString(), "id7");
    emit tree()->itemDoubleClicked(lnRow->parent(), 0);
    EXPECT_EQ(selected.count(), 2) << "a model row is no device";
}

TEST_F(ProjectPage, TQ61WIconTogglesItsLight)
{
    xImageTextItem* tq61 = report(speaker61("1", "a"));
    xImageTextItem* tq508 = report(device("Speaker", "TQ508RW", "2", "b"));
    xImageTextItem* ln = report(device("Digital Processor", "LN57", "3", "c"));
    QSignalSpy light(page.get(), &sViewProject::onsigLight);
    // Three clicks give on, off, on. The odd number leaves the light on, which the check of
    // litIcons() at the end relies on.
    for (int i = 0; i < 3; ++i)
        click(centreOf(tq61));
    click(centreOf(tq508));
    click(centreOf(ln));
    // Three signals after five clicks: the other speaker model and the processor have no light to
    // toggle and send nothing.
    ASSERT_EQ(light.count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(light[i][0].toString(), "Speaker/TQ61W/1");
        EXPECT_EQ(light[i][1].toBool(), i != 1) << "on, off, on";
    }
    EXPECT_EQ(page->litIcons(), std::set<xImageTextItem*>{tq61});
}

TEST_F(ProjectPage, BlinkRepaintsTheLedColumnAsAFullPaintDoes)
{
    report(speaker61("1", "a", 0));
    report(device("Speaker", "TQ508RW", "2", "b", 1));
    report(device("Digital Processor", "LN57", "3", "c", 2));
    // With the timer running, the phase could flip between two pictures; stopped, it changes only
    // through blinkTick().
    page->blinkTimer()->stop();
    QWidget* rows = tree()->viewport();
    // Paints the whole tree area into a new image. The magenta ground makes any pixel the tree
    // leaves unpainted stand out, and both phases start from the same ground.
    auto full = [rows]() {
        QImage img(rows->size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::magenta);
        rows->render(&img);
        return img;
    };
    const bool phase = page->ledDelegate()->blinkPhase();
    const QImage before = full();
    page->blinkTick();
    EXPECT_NE(page->ledDelegate()->blinkPhase(), phase);
    const QImage after = full();
    EXPECT_NE(before, after) << "the LEDs change shade";

    // The blink paints the LED column alone, over what was there.
    const QRect led = LedDelegate::ledRect(QRect(QPoint(0, 0), rows->size()));
    const QRect column(led.left(), 0, led.width(), rows->height());
    // Starts from the picture of the old phase and wipes the column, so an LED that the partial
    // paint missed shows as magenta instead of passing with its old colour.
    QImage blinked = before;
    QPainter wipe(&blinked);
    wipe.fillRect(column, Qt::magenta);
    // Has to end before the render below: an image can be painted by one QPainter at a time.
    wipe.end();
    // Qt places the top left of the source region at the given offset, so the column's own corner
    // is passed to keep it where it was.
    rows->render(&blinked, column.topLeft(), QRegion(column));
    ASSERT_EQ(blinked.size(), after.size());
    // Counts differing pixels over the whole image. Zero means two things: the column was painted
    // as in a full paint, and nothing outside it depends on the phase, so repainting the column
    // alone is enough.
    int differ = 0;
    for (int y = 0; y < after.height(); ++y)
        for (int x = 0; x < after.width(); ++x)
            differ += blinked.pixel(x, y) != after.pixel(x, y);
    EXPECT_EQ(differ, 0);

    // The phase has two values, so a second tick brings back the first.
    page->blinkTick();
    EXPECT_EQ(page->ledDelegate()->blinkPhase(), phase);
    EXPECT_EQ(tree()->itemDelegate(), page->ledDelegate());
}

} // namespace
