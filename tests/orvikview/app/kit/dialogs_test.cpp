// The small shared dialogs: each run with its result members, driven from the event loop.
#include "orvikview/app/kit/dlgNetWorkCardTable.h"
#include "orvikview/app/kit/dlgPresetTable.h"
#include "orvikview/app/kit/dlgProgress.h"
#include "orvikview/app/kit/dlgRename.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

// As a real double-click: a click, then the double-click (a lone double-click event is not enough
// for the item view, which checks that the press landed on the same cell).
void doubleClickRow(QTableWidget* table, int row)
{
    // The point lies five pixels inside column 0 of the row, in viewport coordinates, so both
    // events go to the viewport and not to the table itself. The row has to be visible: a hidden
    // row has no height, so the point would land in another row.
    const QPoint p(table->columnViewportPosition(0) + 5, table->rowViewportPosition(row) + 5);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

// Comparing with f instead of testing for non-zero means that a hint made of several bits counts
// only when all of them are set.
bool hasFlag(const QWidget& w, Qt::WindowType f)
{
    return (w.windowFlags() & f) == f;
}

// --- dlgPresetTable ---

TEST(dlgPresetTable, FillsRowsAndFiltersSlotsWithQuantityTitle)
{
    // Comes before the first widget, as Qt cannot construct a QWidget without an application
    // object.
    guiTestApp();
    dlgPresetTable dlg;
    EXPECT_EQ(dlg.windowTitle(), "Preset List");
    EXPECT_EQ(dlg.selectedRow, -1);
    EXPECT_FALSE(dlg.selected);
    EXPECT_TRUE(hasFlag(dlg, Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(hasFlag(dlg, Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(hasFlag(dlg, Qt::WindowContextHelpButtonHint));

    // The word "NULL" marks an empty slot. Here slots 0 and 2 are used and 1, 3 and 4 are empty,
    // so the two filters split the five rows into 2 and 3.
    dlg.setPresets({"Live", "NULL", "Studio", "NULL", "NULL"});
    QTableWidget* t = dlg.table();
    ASSERT_EQ(t->rowCount(), 5);
    ASSERT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Preset No");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Name");
    // The first column shows the row index plus one, so row 2 reads "3", while selectedRow stays
    // zero-based.
    EXPECT_EQ(t->item(0, 0)->text(), "1");
    EXPECT_EQ(t->item(2, 0)->text(), "3");
    EXPECT_EQ(t->item(2, 1)->text(), "Studio");
    EXPECT_FALSE(t->verticalHeader()->isVisible());
    EXPECT_EQ(t->editTriggers(), QAbstractItemView::NoEditTriggers);

    struct Case {
        bool used;
        std::vector<int> shown;
        const char* title;
    };
    // The used filter comes both before and after the empty one: rows hidden by one call have to
    // come back with the next, so each call must set the state of all rows again.
    const Case cases[] = {
        {true, {0, 2}, "Preset List. Quantity=2"},
        {false, {1, 3, 4}, "Preset List. Quantity=3"},
        {true, {0, 2}, "Preset List. Quantity=2"},
    };
    for (const Case& c : cases) {
        c.used ? dlg.showUsedSlots() : dlg.showEmptySlots();
        // Filtering hides rows and removes none, so a row index is still the slot index
        // afterwards.
        for (int row = 0; row < 5; ++row) {
            const bool shown = std::find(c.shown.begin(), c.shown.end(), row) != c.shown.end();
            EXPECT_EQ(t->isRowHidden(row), !shown) << c.title << " row " << row;
        }
        EXPECT_EQ(dlg.windowTitle(), c.title);
    }

    dlg.setPresets({});
    EXPECT_EQ(t->rowCount(), 0);
    dlg.showUsedSlots();
    EXPECT_EQ(dlg.windowTitle(), "Preset List. Quantity=0");
}

TEST(dlgPresetTable, RunReportsTheDoubleClickedRowAndResetsEachRun)
{
    guiTestApp();
    QWidget owner;
    // The parent on the stack takes care of deletion. The dialog is run twice and read after each
    // run, so closing it must not destroy it.
    auto* dlg = new dlgPresetTable(&owner);
    dlg->setPresets({"NULL", "A", "B", "NULL"});
    // Rows 0 and 3 are hidden now. "B" is the second visible row, yet its reported index is 2,
    // because hidden rows still count.
    dlg->showUsedSlots();

    // The handler has to be queued before run(), which blocks until the dialog closes. The
    // double-click itself ends the run.
    whenModalShown([&](QWidget* w) {
        EXPECT_EQ(w, dlg);
        doubleClickRow(dlg->table(), 2);
    });
    dlg->run();
    EXPECT_TRUE(dlg->selected);
    EXPECT_EQ(dlg->selectedRow, 2); // preset number 3
    EXPECT_FALSE(dlg->isVisible());

    // Closed by its close button: no carry-over from the earlier run.
    whenModalShown([&](QWidget*) { dlg->close(); });
    dlg->run();
    EXPECT_FALSE(dlg->selected);
    EXPECT_EQ(dlg->selectedRow, -1);

    // setPresets drops a choice; the rows stay between runs until then.
    dlg->selectedRow = 1;
    // The new list has a single row, so a kept index of 1 would point past its end.
    dlg->setPresets({"X"});
    EXPECT_EQ(dlg->selectedRow, -1);
}

// --- dlgProgress ---

TEST(dlgProgress, FinishEndsTheRunEarly)
{
    guiTestApp();
    dlgProgress dlg;
    EXPECT_EQ(dlg.windowTitle(), "Please Wait...");
    EXPECT_EQ(dlg.size(), QSize(213, 74));
    // Equal minimum and maximum sizes fix the window at 213 by 74, although the maximize hint is
    // set.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    EXPECT_FALSE(hasFlag(dlg, Qt::WindowCloseButtonHint));
    EXPECT_FALSE(hasFlag(dlg, Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(hasFlag(dlg, Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dlg.bar()->isTextVisible());
    EXPECT_EQ(dlg.bar()->value(), 10);

    // Harmless before any run.
    dlg.finish();
    EXPECT_FALSE(dlg.isVisible());

    whenModalShown([&](QWidget*) {
        // The run time is divided over 100 ticks: 10000 ms / 100 gives a tick of 100 ms. The timer
        // is already active when the dialog is shown.
        EXPECT_EQ(dlg.tickMs, 100);
        EXPECT_TRUE(dlg.timer()->isActive());
        EXPECT_EQ(dlg.timer()->interval(), 100);
        EXPECT_LT(dlg.ticks, 100);
        dlg.finish();
    });
    // Blocks until the dialog closes, here through finish() in the handler. The tick count below
    // 100 shows that the run was cut short and did not go to its end.
    dlg.start(10000);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.timer()->isActive());
    EXPECT_LT(dlg.ticks, 100);

    // And harmless after it.
    dlg.finish();
    EXPECT_FALSE(dlg.isVisible());
}

TEST(dlgProgress, ClosesByItselfAfterHundredTicks)
{
    guiTestApp();
    struct Case {
        int ms;
        int tickMs;
    };
    // tickMs is the whole quotient of the time by 100: 250 / 100 gives 2 and 99 / 100 gives 0. For
    // -500 it is 0 and not -5, which would be no valid timer interval. A zero interval still
    // ticks, as fast as the event loop allows.
    const Case cases[] = {{250, 2}, {99, 0}, {0, 0}, {-500, 0}}; // a negative time must not hang
    // One dialog serves all four runs, so start() has to reset the tick count; otherwise the
    // second run would begin with the 100 ticks of the first.
    dlgProgress dlg;
    for (const Case& c : cases) {
        // Only a guard against a hang: the bar is expected to close by itself long before.
        QTimer guard;
        guard.setSingleShot(true);
        // After recording the failure, finish() lets start() return, so a stuck run fails its own
        // case and does not block the whole test program.
        QObject::connect(&guard, &QTimer::timeout, [&]() {
            ADD_FAILURE() << "progress did not close by itself for " << c.ms;
            dlg.finish();
        });
        guard.start(60000);
        dlg.start(c.ms);
        guard.stop();
        EXPECT_EQ(dlg.tickMs, c.tickMs) << c.ms;
        EXPECT_EQ(dlg.ticks, 100) << c.ms;
        EXPECT_EQ(dlg.bar()->value(), 100) << c.ms;
        EXPECT_FALSE(dlg.isVisible());
        EXPECT_FALSE(dlg.timer()->isActive());
    }
}

// --- dlgRename ---

TEST(dlgRename, OkCancelAndEscape)
{
    guiTestApp();
    dlgRename dlg;
    EXPECT_EQ(dlg.windowTitle(), "Device Rename");
    EXPECT_EQ(dlg.size(), QSize(277, 109));
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    // The close button is missing too, so a run is ended by Ok, Cancel or Escape, the three ways
    // driven below.
    for (Qt::WindowType f : {Qt::WindowMinimizeButtonHint, Qt::WindowMaximizeButtonHint,
                             Qt::WindowContextHelpButtonHint, Qt::WindowCloseButtonHint})
        EXPECT_FALSE(hasFlag(dlg, f));
    EXPECT_EQ(dlg.okButton()->text(), "Ok");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
    EXPECT_EQ(dlg.lineEdit()->alignment(), Qt::AlignCenter);
    EXPECT_FALSE(dlg.confirmed);

    dlg.setText("Stage Left");
    EXPECT_EQ(dlg.text(), "Stage Left");

    struct Case {
        const char* action;
        const char* typed;
        bool confirmed;
    };
    // Confirmed and refused cases alternate on the same dialog, so a flag left at true by an "ok"
    // run would show up in the case after it.
    const Case cases[] = {
        {"ok", "Main PA", true},
        {"escape", "ignored", false},
        {"ok", "", true}, // checking the name is the caller's business
        {"cancel", "Foo", false},
    };
    for (const Case& c : cases) {
        whenModalShown([&](QWidget*) {
            dlg.lineEdit()->setText(c.typed);
            const QString a = c.action;
            if (a == "ok")
                QTest::mouseClick(dlg.okButton(), Qt::LeftButton);
            else if (a == "cancel")
                QTest::mouseClick(dlg.cancelButton(), Qt::LeftButton);
            else
                QTest::keyClick(&dlg, Qt::Key_Escape);
        });
        dlg.run();
        EXPECT_EQ(dlg.confirmed, c.confirmed) << c.action;
        // The typed text stays readable after Escape and Cancel as well, so a caller has to look
        // at confirmed before using text().
        EXPECT_EQ(dlg.text(), c.typed);
        EXPECT_FALSE(dlg.isVisible());
    }

    dlg.setWindowTitle("Preset Rename");
    EXPECT_EQ(dlg.windowTitle(), "Preset Rename");
}

// --- dlgNetWorkCardTable ---

TEST(dlgNetWorkCardTable, FillsPairsInOrderAndReportsTheChosenRow)
{
    guiTestApp();
    dlgNetWorkCardTable dlg;
    EXPECT_EQ(dlg.windowTitle(), "Ip Address Table");
    EXPECT_TRUE(hasFlag(dlg, Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(hasFlag(dlg, Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(hasFlag(dlg, Qt::WindowContextHelpButtonHint));

    QMap<QString, std::set<QString>> cards;
    cards["wlan0"] = {"192.168.1.20"};
    cards["eth1"] = {"192.168.10.2", "10.0.0.7"};
    cards["eth0"] = {"172.16.0.1"};
    cards["docker0"] = {};
    dlg.setCards(cards);

    QTableWidget* t = dlg.table();
    // The table has fifty rows however few pairs there are; the four pairs take rows 0 to 3.
    ASSERT_EQ(t->rowCount(), 50);
    ASSERT_EQ(t->columnCount(), 2);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), "Network Card");
    EXPECT_EQ(t->horizontalHeaderItem(1)->text(), "Ip Address");
    const std::pair<const char*, const char*> expected[] = {
        {"eth0", "172.16.0.1"}, {"eth1", "10.0.0.7"}, {"eth1", "192.168.10.2"}, {"wlan0", "192.168.1.20"}};
    for (int row = 0; row < 4; ++row) {
        ASSERT_NE(t->item(row, 0), nullptr) << row;
        EXPECT_EQ(t->item(row, 0)->text(), expected[row].first);
        EXPECT_EQ(t->item(row, 1)->text(), expected[row].second);
    }
    // Unused rows hold no item at all, which is different from an item with empty text: code that
    // reads them must expect a null pointer.
    for (int row = 4; row < 50; ++row)
        EXPECT_EQ(t->item(row, 0), nullptr) << row;

    QSignalSpy spy(&dlg, &dlgNetWorkCardTable::onsigCard);
    // Row 2 is the second address of eth1, so the signal has to carry the address of the clicked
    // row and not the first one of its card.
    whenModalShown([&](QWidget*) { doubleClickRow(t, 2); });
    dlg.exec();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "eth1");
    EXPECT_EQ(spy.at(0).at(1).toString(), "192.168.10.2");
    EXPECT_FALSE(dlg.isVisible());

    // An empty row closes the table and reports nothing.
    whenModalShown([&](QWidget*) { doubleClickRow(t, 7); });
    // Row 7 lies past the four filled rows. The spy is not cleared between the runs, so a count
    // still at 1 means that this run sent nothing.
    dlg.exec();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(dlgNetWorkCardTable, ShowsAtMostFiftyPairsAndRefillsFromScratch)
{
    guiTestApp();
    dlgNetWorkCardTable dlg;
    QMap<QString, std::set<QString>> many;
    // Thirty cards with two addresses each make 60 pairs, ten more than fit. Names are padded to
    // two digits so that text order equals number order; unpadded, card10 would sort before card2.
    for (int i = 0; i < 30; ++i)
        many[QString("card%1").arg(i, 2, 10, QChar('0'))] = {QString("10.0.%1.1").arg(i), QString("10.0.%1.2").arg(i)};
    dlg.setCards(many);
    QTableWidget* t = dlg.table();
    EXPECT_EQ(t->rowCount(), 50);
    // With two rows per card, row 49 is 24 * 2 + 1, the second address of card24. The pairs of
    // card25 to card29 are left out.
    EXPECT_EQ(t->item(49, 0)->text(), "card24");
    EXPECT_EQ(t->item(49, 1)->text(), "10.0.24.2");

    // Rows 1 and 49 both held items after the first fill, so finding null there proves that the
    // old items were removed and not just overwritten from the top.
    dlg.setCards({{"lan", {"192.168.0.9"}}});
    EXPECT_EQ(t->item(0, 0)->text(), "lan");
    EXPECT_EQ(t->item(1, 0), nullptr);
    EXPECT_EQ(t->item(49, 0), nullptr);
}

} // namespace
