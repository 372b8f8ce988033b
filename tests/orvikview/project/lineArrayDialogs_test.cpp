// The line-array dialogs offscreen: create, load and copy direction, each run modally and answered
// from the event loop.
#include "orvikview/controls/q_grid_view.h"
#include "orvikview/project/dlgCopyDir.h"
#include "orvikview/project/dlgCreateLineArray.h"
#include "orvikview/project/dlgLineArraySetting.h"
#include "orvikview/project/dlgLoadArrays.h"
#include "tests/orvikview/GuiTestApp.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Compares with f instead of testing for non-zero, because some window types cover several bits.
// Qt::Dialog is 3 and includes Qt::Window, which is 1, so a plain window would pass a non-zero
// test for Qt::Dialog but fails this one.
bool hasFlag(const QWidget& w, Qt::WindowType f)
{
    return (w.windowFlags() & f) == f;
}

// Uses EXPECT so that one wrong flag does not hide the others. The object name is printed because
// the failing line is the same for each dialog that calls this helper.
void expectDialogFlags(const QDialog& d)
{
    EXPECT_TRUE(hasFlag(d, Qt::WindowMaximizeButtonHint)) << d.objectName().toStdString();
    EXPECT_FALSE(hasFlag(d, Qt::WindowMinimizeButtonHint)) << d.objectName().toStdString();
    EXPECT_FALSE(hasFlag(d, Qt::WindowContextHelpButtonHint)) << d.objectName().toStdString();
}

// --- dlgCreateLineArray ---

TEST(dlgCreateLineArray, FormOffersOneToTwelveUnits)
{
    guiTestApp();
    dlgCreateLineArray dlg;
    EXPECT_EQ(dlg.objectName(), "dlgCreateLineArray");
    EXPECT_EQ(dlg.size(), QSize(303, 132));
    EXPECT_EQ(dlg.windowTitle(), "Dialog");
    expectDialogFlags(dlg);
    EXPECT_EQ(dlg.findChild<QLabel*>("label_2")->text(), "Array Name :");
    EXPECT_EQ(dlg.findChild<QLabel*>("label_3")->text(), "Speaker Counts :");
    EXPECT_EQ(dlg.okButton()->text(), "Create");
    EXPECT_EQ(dlg.cancelButton()->text(), "Cancel");
    QComboBox* counts = dlg.findChild<QComboBox*>("comboBox_counts");
    // An ASSERT, since the texts at index 0 and 11 are read next.
    ASSERT_EQ(counts->count(), 12);
    EXPECT_EQ(counts->itemText(0), "1");
    EXPECT_EQ(counts->itemText(11), "12");
    EXPECT_EQ(dlg.speakerCount(), 1);
    // The index counts from zero and the speaker count is one higher: index 0 gives 1, index 11
    // gives 12.
    counts->setCurrentIndex(11);
    EXPECT_EQ(dlg.speakerCount(), 12);
}

TEST(dlgCreateLineArray, RunsClearTheNameAndKeepTheCount)
{
    guiTestApp();
    dlgCreateLineArray dlg;
    dlg.setWindowTitle("Create Array");
    // Gives reset() something to clear. Without it the check for an empty name in the first run
    // would pass even if nothing were cleared.
    dlg.nameEdit()->setText("left over");

    // Create with an empty name is still accepted: the caller refuses the name.
    whenModalShown([&](QWidget*) {
        EXPECT_TRUE(dlg.nameEdit()->text().isEmpty());
        dlg.countBox()->setCurrentIndex(3);
        dlg.okButton()->click();
    });
    // Blocks until the queued handler has clicked a button, so the handler has to be set before
    // this call and the results are read after it.
    dlg.reset();
    EXPECT_TRUE(dlg.confirmed);
    EXPECT_EQ(dlg.arrayName(), "");
    EXPECT_EQ(dlg.speakerCount(), 4);

    // The count chosen in the first run, index 3 and so 4 speakers, is still there when the dialog
    // opens again. Only the name starts empty.
    whenModalShown([&](QWidget*) {
        EXPECT_EQ(dlg.speakerCount(), 4);
        dlg.nameEdit()->setText(QString::fromUtf8("左 Main"));
        dlg.cancelButton()->click();
    });
    dlg.reset();
    // The run before this one left the flag true, so false here shows that each run decides it
    // afresh.
    EXPECT_FALSE(dlg.confirmed);

    whenModalShown([&](QWidget*) {
        dlg.nameEdit()->setText("Left");
        dlg.okButton()->click();
    });
    dlg.reset();
    EXPECT_TRUE(dlg.confirmed);
    EXPECT_EQ(dlg.arrayName(), "Left");

    // Closed any other way: not confirmed.
    whenModalShown([&](QWidget* w) { w->close(); });
    // The flag is true from the run before, so closing the window has to turn it off and not
    // merely leave it alone.
    dlg.reset();
    EXPECT_FALSE(dlg.confirmed);

    // sendEvent delivers at once, so the event can live on the stack and the texts can be checked
    // on the next line. The title set by the caller has to survive the retranslation and not fall
    // back to the form's own "Dialog".
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dlg, &change);
    EXPECT_EQ(dlg.okButton()->text(), "Create");
    EXPECT_EQ(dlg.windowTitle(), "Create Array");
}

// --- dlgLoadArrays ---

TEST(dlgLoadArrays, ListsNamesAscendingAndEmptyListGivesEmptyName)
{
    guiTestApp();
    dlgLoadArrays dlg;
    EXPECT_EQ(dlg.objectName(), "dlgLoadArrays");
    EXPECT_EQ(dlg.size(), QSize(296, 108));
    expectDialogFlags(dlg);
    EXPECT_EQ(dlg.okButton()->geometry(), QRect(40, 70, 91, 30));
    EXPECT_EQ(dlg.cancelButton()->geometry(), QRect(180, 70, 81, 30));
    EXPECT_EQ(dlg.okButton()->text(), "Ok");

    // With nothing to choose from, Ok still confirms and the name comes back empty, so a caller
    // has to check the name as well as the flag.
    dlg.setArrays({});
    whenModalShown([&](QWidget*) { dlg.okButton()->click(); });
    dlg.run();
    EXPECT_TRUE(dlg.confirmed);
    EXPECT_EQ(dlg.currentName(), "");

    dlg.setArrays({"Right", "Left", QString::fromUtf8("中")});
    dlg.setArrays({"Right", "Left"}); // refilled, not appended
    QComboBox* box = dlg.nameBox();
    ASSERT_EQ(box->count(), 2);
    // The names went in as Right, Left and come out sorted, so an index in the box is not an index
    // in the caller's list.
    EXPECT_EQ(box->itemText(0), "Left");
    EXPECT_EQ(box->itemText(1), "Right");
    EXPECT_TRUE(box->itemIcon(0).isNull());
    whenModalShown([&](QWidget*) {
        box->setCurrentIndex(1);
        dlg.cancelButton()->click();
    });
    dlg.run();
    EXPECT_FALSE(dlg.confirmed);
    // Cancel does not roll the selection back. The name is meaningful only after confirmed has
    // been checked.
    EXPECT_EQ(dlg.currentName(), "Right");
}

// --- dlgCopyDir ---

TEST(dlgCopyDir, ExactlyOneBoxIsAlwaysChecked)
{
    guiTestApp();
    dlgCopyDir dlg;
    EXPECT_EQ(dlg.windowTitle(), "Copy");
    EXPECT_EQ(dlg.size(), QSize(233, 146));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    expectDialogFlags(dlg);
    QCheckBox* g2u = dlg.groupToSpeakerBox();
    QCheckBox* u2g = dlg.speakerToGroupBox();
    EXPECT_EQ(g2u->objectName(), "checkBox_g2u");
    EXPECT_EQ(g2u->geometry().topLeft(), QPoint(20, 20));
    EXPECT_EQ(u2g->geometry().topLeft(), QPoint(20, 60));
    EXPECT_EQ(g2u->width(), 191);
    EXPECT_EQ(dlg.okButton()->geometry().topLeft(), QPoint(20, 109));
    EXPECT_EQ(dlg.cancelButton()->geometry().topLeft(), QPoint(130, 109));
    EXPECT_TRUE(g2u->isChecked());
    EXPECT_FALSE(dlg.isSpeakerToGroup());

    // Each step starts from the state the step before it left, so the order of the rows matters.
    struct Step {
        const char* why;
        QCheckBox* click;
        bool g2uAfter;
    };
    // Starting with g2u checked, the check goes to u2g, back to g2u, to u2g and back to g2u. The
    // first two steps click the box that is already checked, where a plain check box would end up
    // with neither checked.
    const Step steps[] = {
        {"click on the checked box moves the check over", g2u, false},
        {"again on the now checked box", u2g, true},
        {"click on the unchecked box takes the check", u2g, false},
        {"and back", g2u, true},
    };
    for (const auto& s : steps) {
        // click() takes the same path as a user's click and emits clicked, which setChecked()
        // would not do.
        s.click->click();
        EXPECT_EQ(g2u->isChecked(), s.g2uAfter) << s.why;
        EXPECT_EQ(u2g->isChecked(), !s.g2uAfter) << s.why;
        EXPECT_EQ(dlg.isSpeakerToGroup(), !s.g2uAfter) << s.why;
    }
}

TEST(dlgCopyDir, TextsPerLanguageAndRunsKeepTheDirection)
{
    guiTestApp();
    dlgCopyDir dlg;
    EXPECT_EQ(dlg.groupToSpeakerBox()->text(), "Group Data   to   Speaker");
    EXPECT_EQ(dlg.speakerToGroupBox()->text(), "Speaker Data   to   Group");
    dlg.setChineseText();
    EXPECT_EQ(dlg.groupToSpeakerBox()->text(), QString::fromUtf8("组成员数据  [拷贝到]  音箱"));
    EXPECT_EQ(dlg.speakerToGroupBox()->text(), QString::fromUtf8("音箱数据  [拷贝到]  组成员"));
    EXPECT_EQ(dlg.okButton()->text(), "Ok");
    // The English set here is not the text the form starts with: "[Copy to]" replaces the plain
    // "to". A LanguageChange event brings the form's own text back, so a language chosen through
    // these setters is lost after it.
    dlg.setEnglishText();
    EXPECT_EQ(dlg.groupToSpeakerBox()->text(), "Group Data  [Copy to]  Speaker");
    EXPECT_EQ(dlg.speakerToGroupBox()->text(), "Speaker Data  [Copy to]  Group");
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&dlg, &change);
    EXPECT_EQ(dlg.groupToSpeakerBox()->text(), "Group Data   to   Speaker");

    whenModalShown([&](QWidget*) {
        dlg.speakerToGroupBox()->click();
        dlg.okButton()->click();
    });
    dlg.run();
    EXPECT_TRUE(dlg.confirmed);
    EXPECT_TRUE(dlg.isSpeakerToGroup());
    // This run touches neither box, so the direction checked afterwards is the one left by the
    // accepted run.
    whenModalShown([&](QWidget*) { dlg.cancelButton()->click(); });
    dlg.run();
    EXPECT_FALSE(dlg.confirmed);
    EXPECT_TRUE(dlg.isSpeakerToGroup()) << "the last direction stays";
}

// --- dlgLineArraySetting ---

TEST(dlgLineArraySetting, GridNumbersBecomeUnitsAndGroupsFromZero)
{
    guiTestApp();
    dlgLineArraySetting dlg;
    EXPECT_EQ(dlg.objectName(), "dlgLineArraySetting");
    EXPECT_EQ(dlg.size(), QSize(774, 423));
    EXPECT_EQ(dlg.windowTitle(), "Dialog");
    expectDialogFlags(dlg);
    q_grid_view* grid = dlg.findChild<q_grid_view*>("widget_bygroup");
    ASSERT_EQ(grid, dlg.grid());
    EXPECT_EQ(grid->prefix(), "Unit ");
    EXPECT_EQ(grid->count(), 3);

    dlg.setCount(12);
    EXPECT_EQ(grid->count(), 12);
    // The dialog counts units and groups from 0 and the grid from 1. Units 2 and 5 in group 0 are
    // therefore members 3 and 6 in group 1 of the grid.
    dlg.setGroup(0, {2, 5});
    EXPECT_EQ(grid->groupOf(3), 1);
    EXPECT_EQ(grid->groupOf(6), 1);
    EXPECT_EQ(dlg.groupOf(2), 0);
    // Unit 0 was not in the list passed to setGroup. It belongs to group 0 because a unit starts
    // in the group of its own number, as unit 11 still does below.
    EXPECT_EQ(dlg.membersOf(0), (std::set<int>{0, 2, 5}));
    EXPECT_EQ(dlg.groupOf(11), 11);

    // The operator moves member 3 of the grid from group 1 to group 2.
    QSignalSpy moved(&dlg, &dlgLineArraySetting::onsig_group_changed);
    // The dialog has not been shown. Grabbing it makes Qt finish the pending layout, so cellRect()
    // is asked about the final geometry.
    dlg.grab();
    // The point is in the grid's own coordinates, so the press goes straight to the grid and not
    // to the dialog.
    const QPoint at = grid->cellRect(2, 3).center().toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, grid->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &press);
    ASSERT_EQ(moved.count(), 1);
    // The signal carries unit, old group and new group, counted from 0: grid member 3 going from
    // group 1 to 2 arrives as 2, 0, 1.
    EXPECT_EQ(moved[0][0].toInt(), 2);
    EXPECT_EQ(moved[0][1].toInt(), 0);
    EXPECT_EQ(moved[0][2].toInt(), 1);
    EXPECT_EQ(dlg.groupOf(2), 1);
}

} // namespace
