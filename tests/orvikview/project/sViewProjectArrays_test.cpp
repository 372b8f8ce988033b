// Line arrays on the project page, offscreen on a temporary store: create and load through their
// dialogs, binding by dropping icons, the device queries, group mute, Save Params and the imports
// it leads to, Match Speakers, deletion and demonstration devices dropped from the type tree.
#include "orvikview/project/GuiKey.h"
#include "orvikview/project/dlgLineArraySetting.h"
#include "tests/orvikview/project/ProjectPageFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using namespace projectpage;
using Action = xSpeakerLineArrayItem::Action;

// A key is type, model and address joined by slashes. The page stores this string in a unit's mac
// and sends it in its signals. The letters are the addresses given in reportSpeakers(), so
// icon(kA) works only after the speaker "A" was reported.
const std::string kA = "Speaker/TQ61W/A";
const std::string kB = "Speaker/TQ61W/B";
const std::string kC = "Speaker/TQ61W/C";
const std::string kD = "Speaker/TQ61W/D";

// Fixture for tests that compare three places which must agree: the array item on the canvas, the
// units in page->store(), and desc.txt on disk. unit() reads the second, descOf() the third.
// Message boxes are answered by the override below, so a test can check their text without a
// window stopping it.
class ProjectArrays : public ProjectPageTest
{
protected:
    ProjectArrays() : ProjectPageTest("project_arrays") {}

    // The units of an array as its desc.txt holds them now.
    adb::slotMap descOf(const std::string& name)
    {
        // Remarks of the parser land in this local stream and are dropped; a test notices a
        // damaged file by its unit count or field values instead.
        std::ostringstream notes;
        return adb::parseDesc(readFile(m_dir + "/adb/" + name + "/desc.txt"), name, notes);
    }
    // Hands out the live unit of the store, not a copy. Writing to it changes memory alone:
    // desc.txt keeps its old content until something saves the array, so tests that need both call
    // adb::saveDesc() afterwards.
    adb::slotPtr unit(const std::string& name, int cid) { return adb::slotOf(page->store(), name, cid); }
    bool boxShown(std::size_t n)
    {
        // Runs the event loop until n boxes have come in all, or gives up after three seconds and
        // returns false. The count runs from the start of the test unless boxes is cleared.
        return QTest::qWaitFor([&] { return boxes.size() >= n; }, 3000);
    }
    // Reports the four speakers A to D.
    void reportSpeakers()
    {
        for (const char* addr : {"A", "B", "C", "D"})
            report(speaker61(addr, std::string("unit ") + addr));
    }
    xImageTextItem* icon(const std::string& key) { return page->iconOf(key); }
    // Carries out pending deleteLater() calls at once. Plain processEvents() may leave them
    // waiting, because Qt ties a deferred delete to the level of the event loop it was posted
    // from.
    void runDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    // Must stay declared before answer: the override appends to this vector, and members are
    // destroyed in reverse order, so the vector outlives the override.
    std::vector<MsgBox::Request> boxes;
    // Records the request and answers Ok in place of the user, so code waiting for the box's
    // result goes on immediately.
    MsgBox::Override answer{[this](const MsgBox::Request& r) {
        boxes.push_back(r);
        return int(QMessageBox::Ok);
    }};
};

// --- create and load ---

TEST_F(ProjectArrays, CreateArrayPlacesTheItemAndWritesItsUnits)
{
    xSpeakerLineArrayItem* left = createArray("Left", 4);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->pos(), QPointF(500, 50));
    EXPECT_EQ(left->unitCount(), 4);
    // The comparison is masked with these four flags, so the item may carry others without failing
    // the test.
    const auto flags = QGraphicsItem::ItemIsMovable | QGraphicsItem::ItemIsSelectable | QGraphicsItem::ItemIsFocusable |
                       QGraphicsItem::ItemSendsScenePositionChanges;
    EXPECT_EQ(left->flags() & flags, flags);
    EXPECT_TRUE(left->acceptHoverEvents());
    // Read back from disk, which proves that creating an array saves it without a further step.
    const adb::slotMap units = descOf("Left");
    ASSERT_EQ(units.size(), 4u);
    for (const auto& [cid, u] : units) {
        // A new unit is a group of its own: its gid is its own number, 0 to 3 here. Units become
        // grouped when they share a gid.
        EXPECT_EQ(u->gid, cid);
        EXPECT_TRUE(u->mac.empty());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectArrays, RefusedNamesPlaceNothing)
{
    // The existing array has two units while the refused requests below ask for three, so an
    // overwritten desc.txt would show up in the last check.
    ASSERT_NE(createArray("Left", 2), nullptr);
    struct Case {
        QString name;
        QString text;
    } cases[] = {
        {"Left", "Array(Left) is exist\nPlease Load Line Array"},
        {"a/b", "Array Name (a/b) is not allowed"}, // would be a folder elsewhere
        {"..", "Array Name (..) is not allowed"},
        {"x:y", "Array Name (x:y) is not allowed"},
    };
    for (const Case& c : cases) {
        // Cleared for each name, so that boxes[0] belongs to this case and exactly one box per
        // refusal can be required.
        boxes.clear();
        createThroughDialog(c.name, 3);
        ASSERT_EQ(boxes.size(), 1u) << c.name.toStdString();
        EXPECT_EQ(boxes[0].kind, MsgBox::Kind::Critical);
        EXPECT_EQ(boxes[0].parent, nullptr);
        EXPECT_EQ(boxes[0].title, "Line Array Error");
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(page->placedArrays().size(), 1u) << c.name.toStdString();
    }
    EXPECT_EQ(page->store().size(), 1u);
    // "a/b" taken as a path would have left a folder "a" in the store even if the array itself had
    // not been placed.
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/adb/a"));
    EXPECT_EQ(descOf("Left").size(), 2u) << "the existing array is untouched";
}

TEST_F(ProjectArrays, EmptyNameAndCancelCreateNothing)
{
    // An empty name is reported through this signal and not through a message box, which is why
    // boxes must still be empty at the end.
    QSignalSpy text(page.get(), &sViewProject::onsig_has_text);
    createThroughDialog("", 2);
    ASSERT_EQ(text.count(), 1);
    EXPECT_EQ(text[0][0].toString(), "Array Name is Empty");
    // The dialog is cancelled here with a name that would be accepted, so only the cancelling can
    // be what keeps the store empty.
    createThroughDialog("Left", 2, false);
    EXPECT_TRUE(page->placedArrays().empty());
    EXPECT_TRUE(page->store().empty());
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ProjectArrays, DeletedArrayLeavesTheCanvasTheListAndTheDisk)
{
    // A QPointer, because the array is deleted within this test: it turns null when the object
    // dies, where a plain pointer would dangle.
    QPointer<xSpeakerLineArrayItem> left = createArray("Left", 2);
    xSpeakerLineArrayItem* right = createArray("Right", 2);
    ASSERT_NE(right, nullptr);
    // Both arrays are created at (500, 50). Without this move they would cover each other and the
    // drop below could land on the wrong one.
    right->setPos(800, 50); // both come at the same place
    reportSpeakers();
    dropOnUnit(icon(kA), left, 0);
    ASSERT_EQ(page->unitIdOf(kA), 0);

    // Loading an array that is already on the canvas is refused with a box, and the number of
    // placed arrays stays at two.
    loadThroughDialog("Left");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, "Load Array Error");
    EXPECT_EQ(boxes[0].text, "Array(Left) is Loaded...");
    EXPECT_EQ(page->placedArrays().size(), 2u);

    // Deletion has two stages. The item leaves the scene inside the call, but the object lives on
    // until deferred deletes run, since the call is made on the item itself. That is why
    // left->scene() may still be read on the next line.
    left->onMenuAction(Action::DeleteArray, 0);
    EXPECT_EQ(left->scene(), nullptr) << "off the canvas at once";
    EXPECT_TRUE(icon(kA)->isVisible()) << "its icon is given back";
    runDeletes();
    EXPECT_TRUE(left.isNull()) << "deleted once its menu returned";
    EXPECT_FALSE(std::filesystem::exists(m_dir + "/adb/Left"));
    EXPECT_TRUE(std::filesystem::exists(m_dir + "/adb/Right/desc.txt"));
    // Unit numbers start at 0, so -1 is the answer for a device bound nowhere.
    EXPECT_EQ(page->unitIdOf(kA), -1);

    // The handler has to be set before loadArray(), which stays in the modal dialog until it is
    // closed. It looks at the offered names and then cancels, which lets the call return without
    // placing anything.
    whenModalShown([](QWidget* w) {
        auto* d = qobject_cast<dlgLoadArrays*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->nameBox()->findText("Left"), -1);
        EXPECT_NE(d->nameBox()->findText("Right"), -1);
        d->cancelButton()->click();
    });
    page->loadArray();

    // The name is free again.
    ASSERT_NE(createArray("Left", 3), nullptr);
    // Three units, where the deleted array had two: a leftover of the old file would be noticed.
    EXPECT_EQ(descOf("Left").size(), 3u);
}

TEST_F(ProjectArrays, LoadArrayPlacesAStoredArrayWithItsGroups)
{
    // Builds an array as an earlier run would have left it: unit 1 shares gid 0 with unit 0, and
    // unit 0 remembers a device. Nothing is on the canvas yet.
    adb::createArray(page->store(), "Stored", 3);
    unit("Stored", 1)->gid = 0;
    unit("Stored", 0)->mac = kA;
    // Brings desc.txt in line with the units changed in memory above, so the load finds the same
    // data in either place.
    adb::saveDesc(page->store(), "Stored");

    loadThroughDialog("Stored");
    xSpeakerLineArrayItem* stored = arrayNamed("Stored");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->unitCount(), 3);
    EXPECT_EQ(stored->pos(), QPointF(500, 50));
    EXPECT_EQ(stored->groupDialog()->groupOf(1), 0);
    EXPECT_FALSE(stored->hasItem(0)) << "bound again only by Match Speakers or a drop";
    // No speaker was reported in this test, yet the key is found: the query compares the recorded
    // mac and needs no icon or bound item.
    EXPECT_EQ(page->unitIdOf(kA), 0) << "the queries read the store's units";
}

TEST_F(ProjectArrays, LoadWithAnEmptyListDoesNothing)
{
    // The store holds no array, so the dialog has no name to offer. That must end quietly, with
    // neither an item nor an error box.
    loadThroughDialog(QString());
    EXPECT_TRUE(page->placedArrays().empty());
    EXPECT_TRUE(boxes.empty());
}

// --- binding and queries ---

TEST_F(ProjectArrays, DroppingAnIconBindsItAndASecondIsSentAside)
{
    xSpeakerLineArrayItem* left = createArray("Left", 4);
    reportSpeakers();
    // One drop has three effects that have to stay together: the icon is hidden, the live unit
    // gets the device's key, and desc.txt is rewritten with it.
    dropOnUnit(icon(kA), left, 2);
    EXPECT_TRUE(left->hasItem(2));
    EXPECT_FALSE(icon(kA)->isVisible());
    EXPECT_EQ(unit("Left", 2)->mac, kA);
    EXPECT_EQ(descOf("Left").at(2)->mac, kA);
    EXPECT_EQ(page->unitIdOf(kA), 2) << "the page shows 3 after \"Unit ID:\"";
    EXPECT_EQ(page->arrayNameOf(kA), "Left");
    EXPECT_EQ(page->unitIdOf(kB), -1);
    EXPECT_EQ(page->arrayNameOf(kB), "");

    const QPointF drop = unitCentre(left, 2);
    // Unit 2 is taken, so the second icon is not bound. It is placed 100 to the right of the drop
    // point and stays visible, and the unit keeps kA.
    dropOnUnit(icon(kB), left, 2);
    EXPECT_TRUE(boxes.empty()) << "not inside the release";
    EXPECT_NEAR(icon(kB)->pos().x(), drop.x() + 100, 1) << "beside the drop point on the canvas";
    EXPECT_NEAR(icon(kB)->pos().y(), drop.y(), 1);
    EXPECT_TRUE(icon(kB)->isVisible());
    // The box arrives from the event loop after the mouse release has been handled, so the test
    // has to wait for it.
    ASSERT_TRUE(boxShown(1));
    EXPECT_EQ(boxes[0].title, "");
    EXPECT_EQ(boxes[0].text, "Device already exists!!!");
    EXPECT_EQ(unit("Left", 2)->mac, kA);

    // Dropped beside the array: nothing happens.
    drag(centreOf(icon(kC)), QPointF(900, 800));
    EXPECT_EQ(page->unitIdOf(kC), -1);
}

TEST_F(ProjectArrays, GroupFriendsAndGroupMute)
{
    xSpeakerLineArrayItem* g = createArray("G", 4);
    reportSpeakers();
    dropOnUnit(icon(kA), g, 0);
    dropOnUnit(icon(kC), g, 2);
    dropOnUnit(icon(kD), g, 3);
    // Written directly to the units: 0, 1 and 2 now share gid 0, while unit 3 keeps its own gid 3
    // and so stays alone.
    for (int cid : {0, 1, 2})
        unit("G", cid)->gid = 0; // units 0, 1, 2 grouped; unit 1 empty

    // The answer includes the device asked about. Unit 1 belongs to the group but has no device,
    // so it adds nothing to the set.
    EXPECT_EQ(page->groupFriendsOf(kA), (std::set<std::string>{kA, kC}));
    EXPECT_EQ(page->groupFriendsOf(kD), std::set<std::string>{kD});
    EXPECT_EQ(page->arrayFriendsOf(kD), (std::set<std::string>{kA, kC, kD}));
    EXPECT_EQ(page->groupFriendsOf(kB), std::set<std::string>{kB}) << "in no array: alone";
    EXPECT_EQ(page->arrayFriendsOf(kB), std::set<std::string>{kB});

    QSignalSpy mute(page.get(), &sViewProject::onsigMute);
    // Muting unit 0 mutes its group. Commands go out for the devices in units 0 and 2, in unit
    // order; the empty unit 1 gets no command, though its picture changes with the others.
    click(g->mapToScene(g->unit(0)->muteRect.center()));
    ASSERT_EQ(mute.count(), 2) << "one command per bound unit of the group";
    EXPECT_EQ(mute[0][0].toString(), QString::fromStdString(kA));
    EXPECT_EQ(mute[1][0].toString(), QString::fromStdString(kC));
    EXPECT_TRUE(mute[0][1].toBool());
    for (int cid : {0, 1, 2})
        EXPECT_TRUE(g->unit(cid)->muted) << cid;
    EXPECT_FALSE(g->unit(3)->muted);

    // From the device pages and the main window: only the unit's picture changes.
    page->setUnitMute(kC, false);
    // The call marks the one unit bound to kC, without spreading to its group. It also sends no
    // onsigMute, as the unchanged count at the end shows, so a state coming from elsewhere is not
    // sent back as a new command.
    EXPECT_FALSE(g->unit(2)->muted);
    EXPECT_TRUE(g->unit(0)->muted);
    page->setUnitLight(kD, true);
    EXPECT_TRUE(g->unit(3)->light);
    // kB is bound nowhere, so this must pass without effect.
    page->setUnitMute(kB, true);
    EXPECT_EQ(mute.count(), 2);
}

TEST_F(ProjectArrays, TheArrayListedFirstAnswers)
{
    xSpeakerLineArrayItem* first = createArray("First", 2);
    xSpeakerLineArrayItem* second = createArray("Second", 4);
    // The macs are written straight into the store so that one device is recorded in two arrays:
    // unit 1 of "First" and unit 3 of "Second".
    unit("First", 1)->mac = kA;
    unit("Second", 3)->mac = kA;
    unit("Second", 2)->mac = kB;
    EXPECT_EQ(page->placedArrays().front(), second) << "the one placed last is listed first";
    EXPECT_EQ(page->unitIdOf(kA), 3);
    EXPECT_EQ(page->arrayNameOf(kA), "Second");
    // Among equal z values the scene lists the later item first. Lowering "Second" puts "First" in
    // front, and the answer for kA changes from 3 to 1.
    second->setZValue(-1);
    EXPECT_EQ(page->placedArrays().front(), first) << "unless it lies lower";
    EXPECT_EQ(page->unitIdOf(kA), 1);
    EXPECT_EQ(page->groupFriendsOf(kA), std::set<std::string>{kA}) << "other arrays are not looked at";
}

TEST_F(ProjectArrays, SaveParamsSavesReportedBoundUnitsAndABindImportsTheFile)
{
    xSpeakerLineArrayItem* s = createArray("S", 4);
    reportSpeakers();
    dropOnUnit(icon(kA), s, 0);
    dropOnUnit(icon(kB), s, 3);
    unit("S", 1)->mac = "Speaker/TQ61W/absent"; // recorded, but not reported in this run

    QSignalSpy saved(page.get(), &sViewProject::onsigSaveFile);
    s->onMenuAction(Action::SaveParams, 0);
    // Of four units two are saved: unit 1 has a key but no reported device, and unit 2 has no key.
    // The file name is built from the array's name and the unit number, so unit 3 gives
    // ./adb/S/3.json.
    ASSERT_EQ(saved.count(), 2);
    EXPECT_EQ(saved[0][0].toString(), QString::fromStdString(kA));
    EXPECT_EQ(saved[0][1].toString(), "./adb/S/0.json");
    EXPECT_EQ(saved[1][0].toString(), QString::fromStdString(kB));
    EXPECT_EQ(saved[1][1].toString(), "./adb/S/3.json");
    EXPECT_TRUE(logged("absent"));
    // The path is also recorded as flink in desc.txt. That link is what later makes a bind import
    // the file.
    const adb::slotMap desc = descOf("S");
    EXPECT_EQ(desc.at(0)->flink, "./adb/S/0.json");
    EXPECT_EQ(desc.at(1)->flink, "") << "no file for a device that is not here";
    EXPECT_EQ(desc.at(2)->flink, "");
    EXPECT_EQ(desc.at(3)->flink, "./adb/S/3.json");
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, "Save Success");

    // The device pages' preset save goes through the same path.
    page->saveArrayOf(kB);
    // The device only serves to find its array: both reported units of "S" are saved again,
    // raising the count from 2 to 4. A device in no array saves nothing.
    EXPECT_EQ(saved.count(), 4);
    page->saveArrayOf(kC);
    EXPECT_EQ(saved.count(), 4);

    QSignalSpy loaded(page.get(), &sViewProject::onsigLoadFile);
    // Unbinding clears the mac but leaves flink, so the saved parameters belong to the place in
    // the array and go to whichever device is bound there next.
    ASSERT_EQ(s->onMenuAction(Action::Unbind, 0), 0);
    EXPECT_EQ(unit("S", 0)->mac, "");
    EXPECT_EQ(unit("S", 0)->flink, "./adb/S/0.json") << "an unbound unit keeps its file";
    dropOnUnit(icon(kA), s, 0);
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded[0][0].toString(), QString::fromStdString(kA));
    EXPECT_EQ(loaded[0][1].toString(), "./adb/S/0.json");
    dropOnUnit(icon(kC), s, 2);
    EXPECT_EQ(loaded.count(), 1) << "a unit never saved sends nothing";
}

TEST_F(ProjectArrays, CopyGoesToTheBoundUnitsOfTheArrayOnly)
{
    xSpeakerLineArrayItem* c = createArray("C", 3);
    reportSpeakers();
    dropOnUnit(icon(kA), c, 0);
    dropOnUnit(icon(kB), c, 1);
    QSignalSpy sync(page.get(), &sViewProject::onsig_sync_data_v2);
    // base and friends are unit numbers; targets are the device keys the page must make of them.
    // In the first case 0 is left out as the base itself and 2 as an empty unit, so only unit 1,
    // kB, remains.
    struct Case {
        int base;
        std::set<int32_t> friends;
        bool sent;
        std::set<std::string> targets;
    } cases[] = {
        {0, {0, 1, 2}, true, {kB}}, // unit 2 is empty
        {0, {0, 7, -1}, true, {}},  // numbers past the units are skipped; sent with no targets
        {2, {0, 1}, false, {}},     // an empty base copies nothing
        {9, {0}, false, {}},        // no such base
    };
    for (const Case& k : cases) {
        sync.clear();
        // Emitted on the item directly, so the page's handling is tested with numbers that no unit
        // has.
        emit c->sig_sync_data_v2(k.base, k.friends);
        ASSERT_EQ(sync.count(), k.sent ? 1 : 0) << k.base;
        if (!k.sent)
            continue;
        // The cases that send all start from unit 0, hence the fixed source kA.
        EXPECT_EQ(sync[0][0].value<std::string>(), kA);
        EXPECT_EQ(sync[0][1].value<std::set<std::string>>(), k.targets);
    }
    EXPECT_TRUE(logged("no unit 7"));
}

TEST_F(ProjectArrays, UnitsAddedAndRemovedReachDescTxt)
{
    xSpeakerLineArrayItem* a = createArray("U", 2);
    click(a->mapToScene(a->plusRect().center()));
    ASSERT_EQ(a->unitCount(), 3);
    // Adding a unit is saved at once. The new one takes the next number, 2, and that number as its
    // gid.
    adb::slotMap desc = descOf("U");
    ASSERT_EQ(desc.size(), 3u);
    EXPECT_EQ(desc.at(2)->gid, 2);
    // Removal takes the last unit each time: 3 units become 2, then 1, and unit 0 is the one left.
    click(a->mapToScene(a->minusRect().center()));
    click(a->mapToScene(a->minusRect().center()));
    desc = descOf("U");
    ASSERT_EQ(desc.size(), 1u);
    EXPECT_EQ(desc.begin()->first, 0);
}

TEST_F(ProjectArrays, PressesOnAnArrayShowItOrItsDevice)
{
    xSpeakerLineArrayItem* a = createArray("Hall", 4);
    reportSpeakers();
    dropOnUnit(icon(kB), a, 1);
    click(a->mapToScene(a->headerRect().center() + QPointF(0, 10)));
    QTableWidget* table = page->propertyTable();
    // Row 4, the unit count, is shown for an array and hidden for a device. An array has no
    // address, so row 2 stays empty and its name stands in row 3.
    EXPECT_FALSE(table->isRowHidden(4));
    EXPECT_EQ(table->item(0, 1)->text(), "Line Array");
    EXPECT_EQ(table->item(1, 1)->text(), "Line Array");
    EXPECT_EQ(table->item(2, 1)->text(), "");
    EXPECT_EQ(table->item(3, 1)->text(), "Hall");
    EXPECT_EQ(table->item(4, 1)->text(), "4");
    EXPECT_EQ(table->item(4, 0)->text(), "Unit Counts");

    click(unitCentre(a, 1));
    // A press on a bound unit acts as a press on its device: the tree row becomes current and the
    // table switches from the array to the device.
    EXPECT_EQ(page->projectTree()->currentItem(), page->has_treeitem_from_mach(kB));
    EXPECT_TRUE(table->isRowHidden(4));
    EXPECT_EQ(table->item(2, 1)->text(), "B");

    QSignalSpy selected(page.get(), &sViewProject::onsig_select_dev);
    doubleClick(unitCentre(a, 1));
    ASSERT_GE(selected.count(), 1);
    EXPECT_EQ(selected[0][2].toString(), "B");
}

// --- Match Speakers ---

TEST_F(ProjectArrays, MatchSpeakersBindsRecordedDevicesAndImports)
{
    adb::createArray(page->store(), "Stored", 3);
    unit("Stored", 0)->mac = kA;
    unit("Stored", 0)->flink = "./adb/Stored/0.json";
    // The three units cover the cases of a match: key and file in unit 0, nothing in unit 1, a key
    // without a file in unit 2.
    unit("Stored", 2)->mac = kB;
    adb::saveDesc(page->store(), "Stored");
    reportSpeakers();
    report(device("Digital Processor", "LN57", "A", "ln")); // no speaker: never matched
    loadThroughDialog("Stored");
    xSpeakerLineArrayItem* stored = arrayNamed("Stored");
    ASSERT_NE(stored, nullptr);

    QSignalSpy loaded(page.get(), &sViewProject::onsigLoadFile);
    // Matching binds units 0 and 2 to the reported icons with the recorded keys. Just unit 0 has a
    // flink, so one import is sent for two binds.
    stored->onMenuAction(Action::MatchSpeakers, 0);
    EXPECT_TRUE(stored->hasItem(0));
    EXPECT_FALSE(stored->hasItem(1));
    EXPECT_TRUE(stored->hasItem(2));
    EXPECT_EQ(stored->unit(2)->item, icon(kB));
    ASSERT_EQ(loaded.count(), 1);
    EXPECT_EQ(loaded[0][1].toString(), "./adb/Stored/0.json");

    stored->onMenuAction(Action::MatchSpeakers, 0);
    EXPECT_EQ(loaded.count(), 1) << "bound units stay as they are";
}

TEST_F(ProjectArrays, MatchSpeakersSurvivesTheArrayGoingDuringAnImport)
{
    adb::createArray(page->store(), "Stored", 2);
    unit("Stored", 0)->mac = kA;
    // The file makes the first bind send an import while unit 1 is still to be matched, which is
    // the moment at which the array disappears.
    unit("Stored", 0)->flink = "./adb/Stored/0.json";
    unit("Stored", 1)->mac = kB;
    adb::saveDesc(page->store(), "Stored");
    reportSpeakers();
    loadThroughDialog("Stored");
    QPointer<xSpeakerLineArrayItem> stored = arrayNamed("Stored");
    ASSERT_FALSE(stored.isNull());

    // The main window's progress runs a nested loop on an import: here the array goes meanwhile.
    QObject::connect(page.get(), &sViewProject::onsigLoadFile, page.get(), [&]() {
        // The guard keeps a further signal from calling into an array that is already gone.
        if (!stored.isNull())
            stored->onMenuAction(Action::DeleteArray, 0);
        // Forces the real deletion inside the signal. Without it the object would still exist when
        // matching goes on, and the test would not reach the case it is for.
        runDeletes();
    });
    stored->onMenuAction(Action::MatchSpeakers, 0);
    EXPECT_TRUE(stored.isNull());
    EXPECT_TRUE(icon(kA)->isVisible());
    // B was never bound because the loop ended with the array; A was bound, and its icon was given
    // back by the deletion.
    EXPECT_TRUE(icon(kB)->isVisible()) << "nothing bound to a deleted array";
    EXPECT_TRUE(page->placedArrays().empty());
}

// --- demonstration devices ---

TEST_F(ProjectArrays, DroppedTypesAskForNumberedDemoDevices)
{
    page->add_dev_type("Speaker", "TQ61W");
    page->add_dev_type("Digital Processor", "LN57");
    QSignalSpy create(page.get(), &sViewProject::onsig_create_virdev);
    QByteArray trailing = GuiKey::encodeTypePair({"Speaker", "TQ61W"});
    // A valid pair followed by one extra byte: the decoder has to use up the data exactly, not
    // just find a pair at its start.
    trailing.append('x');
    const QByteArray refused[] = {
        GuiKey::encodeTypePair({"Speaker", "X"}),             // a type no backend announced
        QByteArray("//-Demo1"),                               // text from another program
        QByteArray(),                                         // nothing
        trailing,                                             // more than the pair
        GuiKey::encodeTypePair({"Speaker", "TQ61W"}).left(9), // cut short
        QByteArray("\x7f\xff\xff\xfe", 4),                    // a huge length
    };
    // Sent through the view's signal, which skips the drag events, so arbitrary bytes reach the
    // page's decoder.
    for (const QByteArray& bytes : refused)
        emit view()->sigHasDropPlainData(bytes, QPointF(10, 10));
    EXPECT_EQ(create.count(), 0);
    // Refused drops use up no number, so the first accepted one is still Demo1.
    EXPECT_EQ(page->demoDeviceCounter(), 1);

    emit view()->sigHasDropPlainData(GuiKey::encodeTypePair({"Speaker", "TQ61W"}), QPointF(10, 10));
    emit view()->sigHasDropPlainData(GuiKey::encodeTypePair({"Digital Processor", "LN57"}), QPointF(10, 10));
    emit view()->sigHasDropPlainData(GuiKey::encodeTypePair({"Speaker", "TQ61W"}), QPointF(10, 10));
    ASSERT_EQ(create.count(), 3);
    // The signal carries type, model and a name made of the model, "-Demo" and the counter. The
    // counter goes on across types: LN57 gets 2 although it is the first of its model.
    EXPECT_EQ(create[0][0].toString(), "Speaker");
    EXPECT_EQ(create[0][1].toString(), "TQ61W");
    EXPECT_EQ(create[0][2].toString(), "TQ61W-Demo1");
    EXPECT_EQ(create[1][2].toString(), "LN57-Demo2");
    EXPECT_EQ(create[2][2].toString(), "TQ61W-Demo3") << "one counter for every type";
}

TEST_F(ProjectArrays, ATextDropFromAnotherProgramSendsNothing)
{
    page->add_dev_type("Speaker", "TQ61W");
    QSignalSpy create(page.get(), &sViewProject::onsig_create_virdev);
    QMimeData mime;
    mime.setText("//-Demo1");
    const QPoint at(200, 200);
    // Both events go to the viewport, where Qt's scroll areas take their drag events, with the
    // enter event ahead of the drop as in a real drag. The mime object must outlive both, since
    // the events hold only a pointer to it.
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view()->viewport(), &enter);
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view()->viewport(), &drop);
    EXPECT_EQ(create.count(), 0);
    EXPECT_TRUE(logged("no device type"));
}

} // namespace
