// The line-array item on an offscreen scene with a temporary store: geometry, the squares, clicks,
// the menu, the group workflow with the copy dialog and every deferred box.
#include "common/AppConfig.h"
#include "orvikview/app/kit/MsgBox.h"
#include "orvikview/controls/ColorPalette.h"
#include "orvikview/controls/q_grid_view.h"
#include "orvikview/project/adb.h"
#include "orvikview/project/dlgCopyDir.h"
#include "orvikview/project/dlgLineArraySetting.h"
#include "orvikview/project/xImageTextItem.h"
#include "orvikview/project/xSpeakerLineArrayItem.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/support/TempFolderTest.h"

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Action = xSpeakerLineArrayItem::Action;

// Chooses its menu action here instead of running the popup.
class TestArray : public xSpeakerLineArrayItem
{
public:
    using xSpeakerLineArrayItem::xSpeakerLineArrayItem;
    // Empty stands for a menu closed without a choice.
    std::optional<Action> choice;
    int menusRun = 0;

protected:
    // Handing back the real QAction lets the base class go on as if the user had clicked it, and
    // no popup blocks the test. The counter rises even when the choice is then ignored.
    QAction* execMenu(const QPoint&) override
    {
        ++menusRun;
        return choice ? action(*choice) : nullptr;
    }
};

// Writes {0,3} for the members 3 and 0, and {} for none. A std::set iterates in ascending order,
// so the log text does not depend on the order of insertion.
std::string setText(const std::set<int32_t>& s)
{
    std::ostringstream out;
    out << "{";
    for (auto it = s.begin(); it != s.end(); ++it)
        out << (it == s.begin() ? "" : ",") << *it;
    out << "}";
    return out.str();
}

// The store, a scene in a shown view, the boxes asked for, and a page stand-in that records every
// signal and keeps the store in step as the project page does.
class ArrayItemTest : public TempFolderTest
{
protected:
    ArrayItemTest() : TempFolderTest("lineitem") {}

    void SetUp() override
    {
        // The base set-up runs first because the store root below is built from m_dir.
        TempFolderTest::SetUp();
        // Must come before init, which is given only the map and so depends on the root set here.
        adb::setRoot(m_dir + "/adb");
        testing::internal::CaptureStdout();
        adb::init(store);
        testing::internal::GetCapturedStdout();
        // An item picks its texts when it is built, so the language has to be set before the first
        // make().
        AppConfig::instance().setLang(1);
        fillColorPalette(16);
        scene.setSceneRect(0, 0, 2000, 2000);
        view.setScene(&scene);
        view.setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // Tall enough for the largest array: 12 units give 70 + 65 * 12 = 850, and the item starts
        // at y 20.
        view.resize(700, 1000);
        view.show();
    }
    void TearDown() override
    {
        // The items were built with a pointer to the store, so they go while it still exists.
        // Objects released with deleteLater need the explicit flush on the next line, because no
        // event loop follows that would delete them.
        scene.clear();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The root is global state; left alone, it would point later tests at this test's
        // temporary folder.
        adb::setRoot("./adb");
        TempFolderTest::TearDown();
    }

    // The scene takes ownership of the item. Signals are wired only after construction, so
    // anything the constructor emits is not in the log. The count matters for a new name; a name
    // already in the store keeps its stored units.
    TestArray* make(const QString& name, int count)
    {
        auto* a = new TestArray(&store, name, count);
        a->setFlags(QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable);
        a->setPos(20, 20);
        scene.addItem(a);
        wire(a);
        view.grab(); // painted before it is clicked
        return a;
    }

    // The default place is clear of the array, which covers x 20 to 180. The label doubles as the
    // device's name in the log and as the mac written to the store.
    xImageTextItem* icon(const QString& label, QPointF at = {600, 400})
    {
        auto* i = new xImageTextItem(QRectF(0, 0, 150, 60), QPixmap(), label);
        i->setPos(at);
        scene.addItem(i);
        return i;
    }

    void wire(TestArray* a)
    {
        // A copy held by the lambdas, so the delete handler can still use the name when the item
        // itself is going away.
        const std::string key = a->arrayName();
        auto say = [this](const std::string& s) { log.push_back(s); };
        // Accepts a null icon and logs it as "null" instead of reading through the pointer.
        auto label = [](xImageTextItem* i) { return i ? i->text().toStdString() : std::string("null"); };
        QObject::connect(a, &xSpeakerLineArrayItem::sig_pressed, [say] { say("pressed"); });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_select_device,
                         [=](xImageTextItem* i) { say("select " + label(i)); });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_doublePress_device,
                         [=](xImageTextItem* i) { say("double " + label(i)); });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_mute, [=](xSpeakerLineArrayItem*, xImageTextItem* i, bool m) {
            say("mute " + label(i) + (m ? " on" : " off"));
        });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_light,
                         [=](xImageTextItem* i, bool on) { say("light " + label(i) + (on ? " on" : " off")); });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_save, [say] { say("save"); });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_automach, [say] { say("match"); });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_sync_data_v2, [=](int32_t base, std::set<int32_t> friends) {
            say("sync " + std::to_string(base) + " " + setText(friends));
        });
        // As the page: every change lands in the store.
        QObject::connect(a, &xSpeakerLineArrayItem::sig_addSlot, [=](int32_t id) {
            say("add " + std::to_string(id));
            // Units are added and removed by taking a copy of the slots, changing it and putting
            // the whole map back. Field changes such as mac and gid go straight to the stored
            // slot.
            adb::slotMap units = adb::copySlots(store, key);
            // The new entry carries its own id in the first two fields. When that group number is
            // already in use, a group signal follows and corrects the stored gid.
            units[id] = std::make_shared<adb::slot>(adb::slot{id, id, {}, {}});
            adb::replaceSlots(store, key, std::move(units));
        });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_removeSlot, [=](int32_t id) {
            say("remove " + std::to_string(id));
            adb::slotMap units = adb::copySlots(store, key);
            units.erase(id);
            adb::replaceSlots(store, key, std::move(units));
        });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_loadXitem, [=](xImageTextItem* i, int32_t id) {
            say("load " + label(i) + " " + std::to_string(id));
            // The slot is used without a check, so the item may emit this only for a unit the
            // store already holds.
            adb::slotOf(store, key, id)->mac = label(i);
        });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_unloadXitem, [=](xImageTextItem* i, int32_t id) {
            say("unload " + label(i) + " " + std::to_string(id));
            adb::slotOf(store, key, id)->mac.clear();
        });
        QObject::connect(a, &xSpeakerLineArrayItem::sig_slot_group_changed, [=](int32_t id, int32_t gid) {
            say("group " + std::to_string(id) + " " + std::to_string(gid));
            adb::slotOf(store, key, id)->gid = gid;
        });
        // The item is destroyed while its own signal is still being emitted, so it must not touch
        // its members afterwards. removeItem comes first and hands ownership back, which makes the
        // delete the caller's job.
        QObject::connect(a, &xSpeakerLineArrayItem::sig_delete_array, [=](xSpeakerLineArrayItem* item) {
            say("delete");
            adb::removeArray(store, key);
            scene.removeItem(item);
            delete item; // the page may do this at once
        });
    }

    // Store groups for an array: unit i gets gids[i].
    void storeGroups(const std::string& key, const std::vector<int>& gids)
    {
        // Only the store is changed; the group grid of an item that already exists does not
        // follow. Tests that want the item to start with these groups call this before make().
        for (int i = 0; i < static_cast<int>(gids.size()); ++i)
            adb::slotOf(store, key, i)->gid = gids[static_cast<size_t>(i)];
    }

    QPoint viewPoint(QGraphicsItem* item, QPointF p) const { return view.mapFromScene(item->mapToScene(p)); }
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(type, at, view.viewport()->mapToGlobal(at), b, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
    void click(QGraphicsItem* item, QPointF p, Qt::MouseButton b = Qt::LeftButton)
    {
        // Computed once, before the press, so both events share one point even if a handler moves
        // something in between.
        const QPoint at = viewPoint(item, p);
        mouse(QEvent::MouseButtonPress, at, b, b);
        mouse(QEvent::MouseButtonRelease, at, b, Qt::NoButton);
    }
    // Follows the real order of press, release, double-click, release. The log therefore holds the
    // entries of a single click before that of the double-click.
    void doubleClick(QGraphicsItem* item, QPointF p)
    {
        click(item, p);
        const QPoint at = viewPoint(item, p);
        mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    }
    // The choice is set before the event because the menu runs inside sendEvent. Nothing touches
    // the item after that call, since a chosen delete may have destroyed it.
    void contextMenu(TestArray* a, QPointF p, std::optional<Action> choice)
    {
        a->choice = choice;
        const QPoint at = viewPoint(a, p);
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &e);
    }
    // The deferred boxes show 200 ms later, from the event loop.
    bool waitForBoxes(size_t n)
    {
        // Runs the event loop until enough boxes are recorded and returns false after 3000 ms, so
        // a box that never comes fails the test instead of hanging it.
        return QTest::qWaitFor([&] { return boxes.size() >= n; }, 3000);
    }
    // Member `unit` of the group grid pressed into group `gid` (0-based), as the operator does.
    void pressGrid(xSpeakerLineArrayItem* a, int unit, int gid)
    {
        q_grid_view* grid = a->groupDialog()->grid();
        a->groupDialog()->resize(774, 423);
        a->groupDialog()->grab(); // cell rectangles are set at paint time
        // Unit and group count from 0 while their cells are shifted by one: unit 3 into group 0
        // presses cellRect(1, 4).
        const QPoint at = grid->cellRect(gid + 1, unit + 1).center().toPoint();
        QMouseEvent e(QEvent::MouseButtonPress, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(grid, &e);
    }
    // Answers the copy dialog that the next grid change opens.
    void answerCopy(xSpeakerLineArrayItem* a, bool ok, bool speakerToGroup)
    {
        dlgCopyDir* copy = a->copyDialog();
        // Has to be arranged before the press, because the dialog is modal and pressGrid returns
        // only once it is closed. The lambda copies what it needs, as this function has ended by
        // the time it runs.
        whenModalShown([=](QWidget* shown) {
            EXPECT_EQ(shown, copy);
            // Clicks a box only when the direction differs, because the dialog may already stand
            // on the wanted one.
            if (copy->isSpeakerToGroup() != speakerToGroup)
                (speakerToGroup ? copy->speakerToGroupBox() : copy->groupToSpeakerBox())->click();
            (ok ? copy->okButton() : copy->cancelButton())->click();
        });
    }

    QApplication& m_app = guiTestApp(); // before any widget
    // Declared before the scene, so it is destroyed after it; the items in the scene point into
    // it.
    adb::arrMap store;
    QGraphicsScene scene;
    QGraphicsView view;
    std::vector<std::string> log;
    std::vector<MsgBox::Request> boxes;
    // Records each box and answers Ok in place of showing it. It stands after the vector it fills,
    // so it is removed before that vector is destroyed.
    MsgBox::Override answer{[this](const MsgBox::Request& r) {
        boxes.push_back(r);
        return static_cast<int>(QMessageBox::Ok);
    }};
};

using Log = std::vector<std::string>;

QPointF centreOf(const QRectF& r)
{
    return r.center();
}

TEST_F(ArrayItemTest, GeometryOfHeaderUnitsAndIcons)
{
    TestArray* a = make("Geo", 3);
    EXPECT_EQ(adb::copySlots(store, "Geo").size(), 3u) << "a new name is stored by the item";
    EXPECT_TRUE(std::filesystem::is_regular_file(m_dir + "/adb/Geo/desc.txt"));
    EXPECT_EQ(a->arrayName(), "Geo");
    EXPECT_EQ(a->boundingRect(), QRectF(0, 0, 160, 70 + 65 * 3));
    EXPECT_EQ(a->headerRect(), QRectF(0, 0, 160, 60));
    // The header squares have sides of 0.37 times the header height: 0.37 * 60 = 22.2.
    EXPECT_EQ(a->plusRect(), QRectF(0, 0, 0.37 * 60, 0.37 * 60));
    EXPECT_EQ(a->minusRect(), QRectF(0, 60 - 22.2, 22.2, 22.2));
    EXPECT_EQ(a->muteAllRect(), QRectF(160 - 22.2, 0, 22.2, 22.2));
    // Unit i starts at 70 + 65 * i, so unit 2 starts at 200. The header ends at 60, which leaves a
    // gap of 10 that belongs to no unit.
    EXPECT_EQ(a->unit(0)->box, QRectF(0, 70, 160, 65));
    EXPECT_EQ(a->unit(2)->box, QRectF(0, 200, 160, 65));
    // The light square takes 0.18 of the width (28.8 of 160) and 0.4 of the height (26 of 65),
    // starting 0.3 down at 19.5. The mute square is as wide and half the height, in the lower
    // right corner.
    EXPECT_NEAR(a->unit(0)->ledRect.width(), 28.8, 1e-9);
    EXPECT_NEAR(a->unit(0)->ledRect.height(), 26, 1e-9);
    EXPECT_EQ(a->unit(0)->ledRect.topLeft(), QPointF(0, 70 + 19.5));
    EXPECT_NEAR(a->unit(0)->muteRect.width(), 28.8, 1e-9);
    EXPECT_NEAR(a->unit(0)->muteRect.height(), 32.5, 1e-9);
    EXPECT_EQ(a->unit(0)->muteRect.bottomRight(), QPointF(160, 135));
    EXPECT_EQ(a->filePoint(0), QPoint(145, 86));
    EXPECT_EQ(a->filePoint(1), QPoint(145, 151));

    struct Case {
        const char* why;
        QPointF at;
        int unit;
    };
    // Three units end at 70 + 65 * 3 = 265, so y 264 still hits unit 2 and 266 hits nothing. At y
    // 135 the boxes of units 0 and 1 touch, and the lower number wins.
    const Case cases[] = {
        {"header", {80, 30}, -1},
        {"gap", {80, 65}, -1},
        {"first row of unit 0", {80, 70}, 0},
        {"inside unit 1", {10, 150}, 1},
        {"shared edge: lowest unit", {80, 135}, 0},
        {"last unit", {159, 264}, 2},
        {"below the last unit", {80, 266}, -1},
        {"right of the box", {161, 100}, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(a->unitAt(c.at), c.unit) << c.why;

    EXPECT_EQ(make("Zero", 0)->boundingRect().height(), 70);
    EXPECT_EQ(make("Full", 12)->boundingRect().height(), 70 + 65 * 12);
    EXPECT_EQ(make("Over", 20)->unitCount(), 12) << "no array holds more than 12 units";
}

TEST_F(ArrayItemTest, PlusAndMinusAtTheLimits)
{
    TestArray* empty = make("Empty", 0);
    click(empty, centreOf(empty->minusRect()));
    EXPECT_EQ(log, (Log{"pressed"}));
    click(empty, centreOf(empty->plusRect()));
    EXPECT_EQ(log, (Log{"pressed", "pressed", "add 0"}));
    EXPECT_EQ(empty->unitCount(), 1);
    EXPECT_EQ(empty->boundingRect().height(), 135);

    log.clear();
    // Every array is made at the same place, so the newest lies on top and takes the clicks. The
    // earlier one can no longer be clicked from here on.
    TestArray* full = make("Full", 12);
    click(full, centreOf(full->plusRect()));
    EXPECT_EQ(log, (Log{"pressed"}));
    EXPECT_EQ(full->unitCount(), 12);

    log.clear();
    TestArray* three = make("Three", 3);
    xImageTextItem* dev = icon("D2", {700, 500});
    three->loadItem(dev, 2);
    EXPECT_FALSE(dev->isVisible()) << "hidden when bound";
    click(three, centreOf(three->minusRect()));
    // The unload must come before the remove: the page clears the mac of slot 2, which has to
    // exist at that moment.
    EXPECT_EQ(log, (Log{"load D2 2", "pressed", "unload D2 2", "remove 2"}));
    EXPECT_EQ(three->unitCount(), 2);
    EXPECT_TRUE(dev->isVisible());
    // The freed icon reappears 240 to the left of and 20 above its old place, clear of the click
    // on the array.
    EXPECT_EQ(dev->pos(), QPointF(700 - 240, 500 - 20));
    EXPECT_EQ(adb::copySlots(store, "Three").size(), 2u);
}

TEST_F(ArrayItemTest, UnboundIconStaysOnTheCanvas)
{
    TestArray* a = make("Edge", 1);
    xImageTextItem* dev = icon("D0", {100, 10});
    a->loadItem(dev, 0);
    a->loadItem(icon("nowhere"), 5); // no such unit: nothing
    // Returns 0 when the unit could be released and -1 when its group forbids it.
    EXPECT_EQ(a->onMenuAction(Action::Unbind, 0), 0);
    // The usual shift would put the icon at (100 - 240, 10 - 20) = (-140, -10); both coordinates
    // are held at 0.
    EXPECT_EQ(dev->pos(), QPointF(0, 0));
    EXPECT_FALSE(a->hasItem(0));
    EXPECT_EQ(log, (Log{"load D0 0", "unload D0 0"}));
}

TEST_F(ArrayItemTest, GroupedLastUnitIsNotRemoved)
{
    TestArray* a = make("Grouped", 3);
    // Units 1 and 2 share group 1, so the last unit is not alone and the minus square has to
    // refuse.
    storeGroups("Grouped", {0, 1, 1});
    click(a, centreOf(a->minusRect()));
    EXPECT_EQ(a->unitCount(), 3);
    EXPECT_TRUE(boxes.empty()) << "the box waits for its timer";
    ASSERT_TRUE(waitForBoxes(1));
    EXPECT_EQ(boxes[0].kind, MsgBox::Kind::Critical);
    EXPECT_EQ(boxes[0].parent, nullptr);
    EXPECT_EQ(boxes[0].title, "Del Unit");
    EXPECT_EQ(boxes[0].text, "In the Group, Do not delete!!!");
    EXPECT_EQ(log, (Log{"pressed"}));
}

TEST_F(ArrayItemTest, NewUnitJoinsNoExistingGroup)
{
    // Created and grouped before the item exists, so that the item reads these groups when it is
    // built.
    ASSERT_TRUE(adb::createArray(store, "Add", 2).ok);
    storeGroups("Add", {0, 2}); // unit 1 sits in group 2, the number the next unit would take
    TestArray* a = make("Add", 2);
    EXPECT_EQ(a->groupDialog()->groupOf(1), 2);
    click(a, centreOf(a->plusRect()));
    // Groups 0 and 2 are taken, so unit 2 goes to group 1. Keeping its own number would have
    // joined it to unit 1 without anyone asking for it.
    EXPECT_EQ(log, (Log{"pressed", "add 2", "group 2 1"}));
    EXPECT_EQ(a->groupDialog()->groupOf(2), 1);
    EXPECT_EQ(adb::slotOf(store, "Add", 2)->gid, 1);
    EXPECT_EQ(adb::sameGroupMembers(store, "Add", 2), (std::set<int>{2}));
}

TEST_F(ArrayItemTest, StoredGroupsAboveTheUnitCountComeBack)
{
    ASSERT_TRUE(adb::createArray(store, "High", 3).ok);
    storeGroups("High", {11, 11, 2});
    TestArray* a = make("High", 3);
    EXPECT_EQ(a->groupDialog()->groupOf(0), 11);
    EXPECT_EQ(a->groupDialog()->groupOf(1), 11);
    EXPECT_EQ(a->groupDialog()->groupOf(2), 2);
    // The grid has 12 members whatever the unit count, which is why group 11 is valid for an array
    // of 3.
    EXPECT_EQ(a->groupDialog()->grid()->count(), 12);
    EXPECT_EQ(adb::copySlots(store, "High").size(), 3u) << "an existing array is not created again";
}

TEST_F(ArrayItemTest, ClicksOnUnitsSelectMuteAndLight)
{
    TestArray* a = make("Clicks", 3);
    xImageTextItem* d0 = icon("D0");
    xImageTextItem* d1 = icon("D1");
    a->loadItem(d0, 0);
    a->loadItem(d1, 1);
    log.clear();

    click(a, centreOf(a->unit(2)->muteRect));
    EXPECT_EQ(log, (Log{"pressed"})) << "an empty unit does nothing more";
    click(a, centreOf(a->unit(0)->ledRect));
    click(a, centreOf(a->unit(0)->muteRect));
    EXPECT_FALSE(a->allMuted()) << "D1 still sounds";
    click(a, centreOf(a->unit(1)->muteRect));
    EXPECT_TRUE(a->allMuted()) << "the last unmuted bound unit was muted";
    click(a, centreOf(a->unit(1)->box));
    // The log has 1 entry for the empty unit, 3 for each of the three squares and 2 for the plain
    // box click, 12 in all. A click on a square selects the device first and toggles afterwards.
    EXPECT_EQ(log, (Log{"pressed", "pressed", "select D0", "light D0 on", "pressed", "select D0", "mute D0 on",
                        "pressed", "select D1", "mute D1 on", "pressed", "select D1"}));
    EXPECT_TRUE(a->unit(0)->light);

    a->setUnitMute(0, false);
    EXPECT_FALSE(a->allMuted());
    a->setUnitLight(0, false);
    EXPECT_FALSE(a->unit(0)->light);
    EXPECT_EQ(log.size(), 12u) << "setters emit nothing";
}

TEST_F(ArrayItemTest, DoubleClickOpensTheBoundDeviceOutsideItsIcons)
{
    TestArray* a = make("Double", 2);
    a->loadItem(icon("D0"), 0);
    log.clear();
    // The point lies in unit 0, which spans y 70 to 135, and between the light square ending at x
    // 28.8 and the mute square starting at 131.2.
    doubleClick(a, {80, 80});
    EXPECT_EQ(log.back(), "double D0");
    log.clear();
    doubleClick(a, centreOf(a->unit(0)->ledRect));
    EXPECT_EQ(std::count(log.begin(), log.end(), "double D0"), 0);
    doubleClick(a, centreOf(a->unit(1)->box));
    doubleClick(a, centreOf(a->headerRect()));
    EXPECT_EQ(std::count(log.begin(), log.end(), std::string("double D0")), 0);
}

TEST_F(ArrayItemTest, MuteAllSendsOneMutePerStoredGroup)
{
    TestArray* a = make("MuteAll", 4);
    storeGroups("MuteAll", {0, 0, 2, 3});
    // The grid's colours are not the store's: only the store decides the groups here.
    a->loadItem(icon("D0"), 0);
    a->loadItem(icon("D1"), 1);
    a->loadItem(icon("D3"), 3);
    log.clear();
    click(a, centreOf(a->muteAllRect()));
    EXPECT_TRUE(a->allMuted());
    // D0 and D1 share stored group 0, so one signal from D0 stands for both, while D3 sends its
    // own. Unit 1 still gets its muted icon without a signal.
    EXPECT_EQ(log, (Log{"pressed", "mute D0 on", "mute D3 on"}));
    EXPECT_TRUE(a->unit(1)->muted);
    EXPECT_FALSE(a->unit(2)->muted) << "an empty unit keeps its icon";

    TestArray* none = make("NoneBound", 2);
    log.clear();
    click(none, centreOf(none->muteAllRect()));
    EXPECT_TRUE(none->allMuted());
    EXPECT_EQ(log, (Log{"pressed"})) << "with no bound unit only the square's icon flips";
}

TEST_F(ArrayItemTest, MenuRunsOnlyOnUnitBoxes)
{
    TestArray* a = make("Menu", 2);
    EXPECT_EQ(a->menu()->objectName(), "m_array_menu");
    EXPECT_NE(a->menu()->styleSheet().indexOf("rgb(255,147,7)"), -1);
    QStringList texts;
    for (QAction* act : a->menu()->actions())
        texts << (act->isSeparator() ? QString("|") : act->text());
    EXPECT_EQ(texts, (QStringList{"Unbind", "|", "Group", "|", "Save Params", "|", "Delete Array", "|",
                                  "Match Speakers", "|"}));
    a->setChineseText();
    EXPECT_EQ(a->action(Action::DeleteArray)->text(), QString::fromUtf8("删除阵列"));
    EXPECT_EQ(a->copyDialog()->groupToSpeakerBox()->text(), QString::fromUtf8("组成员数据  [拷贝到]  音箱"));
    a->setEnglishText();
    EXPECT_EQ(a->action(Action::MatchSpeakers)->text(), "Match Speakers");
    AppConfig::instance().setLang(0); // any language but 1 builds the Chinese texts
    TestArray* zh = make("Zh", 1);
    AppConfig::instance().setLang(1);
    EXPECT_EQ(zh->action(Action::Unbind)->text(), QString::fromUtf8("解除绑定"));
    EXPECT_EQ(zh->copyDialog()->speakerToGroupBox()->text(), QString::fromUtf8("音箱数据  [拷贝到]  组成员"));
    // Taken away because it lies over the first array at the same place and would receive the menu
    // events meant for it.
    scene.removeItem(zh);
    delete zh;

    contextMenu(a, centreOf(a->headerRect()), Action::DeleteArray);
    contextMenu(a, {80, 65}, Action::MatchSpeakers);
    // The menu itself opens on the header and in the gap too; it is the chosen action that is
    // dropped there.
    EXPECT_EQ(a->menusRun, 2);
    EXPECT_TRUE(log.empty()) << "header and gap run nothing";
    contextMenu(a, {80, 150}, std::nullopt);
    EXPECT_TRUE(log.empty()) << "closed without a choice";
    contextMenu(a, {80, 150}, Action::MatchSpeakers);
    EXPECT_EQ(log, (Log{"match"}));

    contextMenu(a, {80, 80}, Action::SaveParams);
    EXPECT_EQ(log.back(), "save");
    ASSERT_EQ(boxes.size(), 1u) << "shown at once";
    EXPECT_EQ(boxes[0].kind, MsgBox::Kind::Information);
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].text, "Save Success");
}

TEST_F(ArrayItemTest, UnbindAndDeleteStopAtAGroupedUnit)
{
    TestArray* a = make("Del", 3);
    storeGroups("Del", {0, 1, 1});
    xImageTextItem* d0 = icon("D0");
    xImageTextItem* d1 = icon("D1");
    a->loadItem(d0, 0);
    a->loadItem(d1, 1);
    log.clear();

    contextMenu(a, {80, 80}, Action::Unbind);
    contextMenu(a, {80, 80}, Action::Unbind); // already empty: nothing
    // Unit 0 is empty by now, so the delete first meets unit 1, which is grouped, and stops there.
    // That gives one box, and the direct call below gives the second.
    contextMenu(a, {80, 210}, Action::DeleteArray);
    EXPECT_EQ(log, (Log{"unload D0 0"}));
    EXPECT_EQ(a->onMenuAction(Action::Unbind, 1), -1);
    EXPECT_TRUE(a->hasItem(1));
    ASSERT_TRUE(waitForBoxes(2));
    for (const auto& b : boxes) {
        EXPECT_EQ(b.title, "UnBind Error");
        EXPECT_EQ(b.text, "In the Group, Do not unbind!!!");
    }
    EXPECT_EQ(store.count("Del"), 1u);
}

TEST_F(ArrayItemTest, DeleteArrayReleasesEveryUnitThenReports)
{
    TestArray* a = make("Gone", 2);
    xImageTextItem* d1 = icon("D1");
    a->loadItem(d1, 1);
    log.clear();
    // The pointer a is dangling after this line, so the checks below use only the log, the icon,
    // the store and the disk.
    contextMenu(a, {80, 80}, Action::DeleteArray); // the page deletes the item inside the signal
    EXPECT_EQ(log, (Log{"unload D1 1", "delete"}));
    EXPECT_TRUE(d1->isVisible());
    EXPECT_EQ(store.count("Gone"), 0u);
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/adb/Gone"));
}

TEST_F(ArrayItemTest, GroupGridMovesAskForTheCopyDirection)
{
    TestArray* a = make("Grp", 4);
    a->loadItem(icon("D0"), 0);
    a->loadItem(icon("D1"), 1);
    a->loadItem(icon("D3"), 3);
    log.clear();

    // Speaker to group: the moved unit's data goes to its new group.
    answerCopy(a, true, true);
    pressGrid(a, 3, 0);
    // Unit 3 is the source, and the set names all members of the new group, the source included.
    // The sync is sent before the group change.
    EXPECT_EQ(log, (Log{"sync 3 {0,3}", "group 3 0"}));
    EXPECT_EQ(adb::sameGroupMembers(store, "Grp", 0), (std::set<int>{0, 3}));

    // Group to speaker: the group's lowest unit is the source.
    log.clear();
    answerCopy(a, true, false);
    pressGrid(a, 1, 0);
    // Group 0 now holds 0, 1 and 3. The lowest, unit 0, is the source, and only the moved unit
    // receives the data.
    EXPECT_EQ(log, (Log{"sync 0 {1}", "group 1 0"}));

    // The lowest member may be the unit itself.
    log.clear();
    answerCopy(a, true, false);
    pressGrid(a, 1, 7);
    EXPECT_EQ(log, (Log{"sync 1 {1}", "group 1 7"}));

    // Cancelled: the grid shows the unit in its old group again, nothing is sent.
    log.clear();
    answerCopy(a, false, false);
    pressGrid(a, 3, 5);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(a->groupDialog()->groupOf(3), 0);

    // Its own group again: no move, no dialog, no sync.
    pressGrid(a, 3, 0);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ArrayItemTest, GroupMovesThatCannotCopyAreReverted)
{
    TestArray* a = make("Bad", 4);
    a->loadItem(icon("D0"), 0);
    a->loadItem(icon("D3"), 3);
    log.clear();
    struct Case {
        const char* why;
        int unit, gid;
        bool speakerToGroup;
        const char* title;
        const char* text;
    };
    // Only units 0 and 3 have devices. In the last case unit 3 joins unit 2, whose empty box makes
    // it a useless source; the message counts units from 1, so unit 2 appears as 3.
    const Case cases[] = {
        {"unit 5 of a 4-unit array", 5, 2, true, "Out of Range", "Unit Counts is 4"},
        {"a unit without a device", 2, 0, true, "Empty Box", "The device is empty"},
        {"source unit empty: unit 2 is the group's lowest", 3, 2, false, "Empty Box", "Unit-(3) is a Empty Box!!!"},
    };
    for (const auto& c : cases) {
        boxes.clear();
        // Read before the press, since a refused move must leave exactly this group behind.
        const int before = a->groupDialog()->groupOf(c.unit);
        answerCopy(a, true, c.speakerToGroup);
        pressGrid(a, c.unit, c.gid);
        EXPECT_EQ(a->groupDialog()->groupOf(c.unit), before) << c.why << ": reverted";
        ASSERT_TRUE(waitForBoxes(1)) << c.why;
        EXPECT_EQ(boxes[0].title, c.title) << c.why;
        EXPECT_EQ(boxes[0].text, c.text) << c.why;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(ArrayItemTest, GridMembersPastTheUnitsNeverReachThePage)
{
    TestArray* a = make("Few", 3);
    a->loadItem(icon("D0"), 0);
    log.clear();
    answerCopy(a, true, true);
    pressGrid(a, 0, 11); // group 11 also holds grid member 11, no unit of this array
    EXPECT_EQ(log, (Log{"sync 0 {0}", "group 0 11"}));
}

TEST_F(ArrayItemTest, GroupActionRunsTheGridWhileItIsOpen)
{
    TestArray* a = make("Dlg", 3);
    a->loadItem(icon("D0"), 0);
    a->loadItem(icon("D1"), 1);
    log.clear();
    // Capturing by reference works because contextMenu does not return until the dialog is closed,
    // so the locals are still alive. The copy dialog opens inside the group dialog's own event
    // loop, and close() ends that loop.
    whenModalShown([&](QWidget* shown) {
        EXPECT_EQ(shown, a->groupDialog());
        answerCopy(a, true, true);
        pressGrid(a, 1, 0);
        shown->close();
    });
    contextMenu(a, {80, 80}, Action::Group);
    EXPECT_EQ(log, (Log{"sync 1 {0,1}", "group 1 0"}));
}

TEST_F(ArrayItemTest, GroupedUnitsShareTheirGroupColour)
{
    TestArray* a = make("Paint", 3);
    storeGroups("Paint", {0, 0, 2});
    // The groups are set in both the store and the grid, since changing one does not update the
    // other on an item already built.
    a->groupDialog()->setGroup(0, {0, 1});
    // Only unit 1 gets a flink, so the two file marks checked at the end must differ in colour.
    adb::slotOf(store, "Paint", 1)->flink = adb::slotFilePath("Paint", 1);
    QImage img(170, 280, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::black);
    QPainter p(&img);
    a->paint(&p, nullptr, nullptr);
    p.end();
    // Accepts a difference of up to 39 in each channel, so an outline blended with the background
    // still matches.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40 &&
               std::abs(a.blue() - b.blue()) < 40;
    };
    const QColor group0 = paletteColor(0);
    // Column 159 is the last inside the 160-wide box, and row 100 lies just above the mute square,
    // which starts at 102.5. The next two points are 65 lower each time.
    EXPECT_TRUE(near(img.pixelColor(159, 100), group0)) << "unit 0 outline";
    EXPECT_TRUE(near(img.pixelColor(159, 165), group0)) << "unit 1 outline";
    EXPECT_TRUE(near(img.pixelColor(159, 230), QColor(0, 180, 180))) << "unit 2 alone: cyan";
    EXPECT_EQ(img.pixelColor(a->filePoint(0)), QColor(255, 0, 0)) << "no parameter file yet";
    EXPECT_EQ(img.pixelColor(a->filePoint(1)), QColor(0, 255, 0)) << "parameter file saved";
}

} // namespace
