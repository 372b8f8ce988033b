// Group dialog: 0-based lookups over the 1-based table, the forwarded change, title and close.
#include "orvikview/controls/q_group_table.h"
#include "orvikview/views/dlgGroup.h"
#include "tests/orvikview/GuiTestApp.h"
#include "tests/orvikview/controls/ControlEvents.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The tests build their own dlgGroup in the body, after SetUp has made sure that the application
// object exists.
class DlgGroupTest : public ::testing::Test
{
protected:
    void SetUp() override { guiTestApp(); }
};

TEST_F(DlgGroupTest, LookupsCountFromZeroAndSlotsEmitNothing)
{
    dlgGroup dlg;
    dlg.setCount(8);
    // Watches the whole test: neither slot_group_changed nor slot_reset may emit, so the count is
    // still 0 at the end.
    QSignalSpy changed(&dlg, &dlgGroup::sig_group_changed);

    EXPECT_EQ(dlg.sameGroupMembers(3), (std::set<int>{3}));
    EXPECT_EQ(dlg.membersOf(5), (std::set<int>{5}));
    EXPECT_TRUE(dlg.sameGroupMembers(40).empty()) << "a channel the table does not hold";

    // Channel 2 moves from its own group into group 0. Asked by channel, 2 now shares with 0;
    // asked by group, group 2 is left empty.
    dlg.slot_group_changed(0, {0, 2});
    EXPECT_EQ(dlg.sameGroupMembers(2), (std::set<int>{0, 2}));
    EXPECT_EQ(dlg.membersOf(0), (std::set<int>{0, 2}));
    EXPECT_TRUE(dlg.membersOf(2).empty());

    // A reset puts each channel back alone into the group of its own number.
    dlg.slot_reset();
    EXPECT_EQ(dlg.sameGroupMembers(2), (std::set<int>{2}));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(dlg.cellWidth(), 45);
    EXPECT_EQ(dlg.cellHeight(), 22);
}

TEST_F(DlgGroupTest, GroupsAndMembersOutsideTheTableAreIgnoredWithALogLine)
{
    dlgGroup dlg;
    dlg.setCount(8);
    LogRecorder log;
    // A group number outside the table rejects the whole call, so channel 0 stays alone, with one
    // log line for each call.
    dlg.slot_group_changed(32, {0, 1});
    dlg.slot_group_changed(-1, {0, 1});
    EXPECT_EQ(dlg.sameGroupMembers(0), (std::set<int>{0}));
    EXPECT_EQ(log.lines.size(), 2);

    log.lines.clear();
    // Here the group is valid, so just the bad members 32 and -7 are dropped, each with a log
    // line, while 3 and 4 are kept.
    dlg.slot_group_changed(3, {3, 4, 32, -7});
    EXPECT_EQ(dlg.membersOf(3), (std::set<int>{3, 4}));
    EXPECT_EQ(log.lines.size(), 2) << log.lines.join('\n').toStdString();
}

TEST_F(DlgGroupTest, ATableClickIsForwardedAndTheTitleFollowsTheMode)
{
    dlgGroup dlg;
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Group View"));
    dlg.setCount(8);
    dlg.setInMode(true);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("IN Groups setting"));
    dlg.setInMode(false);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("OUT Groups setting"));
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowContextHelpButtonHint);

    // The dialog is shown and painted first so that the table has laid out the cell rectangles
    // searched below.
    dlg.show();
    (void)dlg.grab();
    q_group_table* table = dlg.table();
    (void)table->grab();
    QSignalSpy changed(&dlg, &dlgGroup::sig_group_changed);
    // Row G1 (group 0), column of the second channel (channel 1).
    const q_group_table::Hit* target = nullptr;
    for (const auto& h : table->hits()) {
        // The table counts from 1, so group 1 and channel 2 here are group 0 and channel 1 in the
        // dialog's lookups.
        if (h.group == 1 && h.channel == 2)
            target = &h;
    }
    ASSERT_NE(target, nullptr);
    pressAt(*table, target->rect.center());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(changed.at(0).at(1).toInt(), 1);
    EXPECT_EQ(changed.at(0).at(2).toInt(), 0);
    // The click has also updated the dialog's own lookups: channel 1 has joined channel 0.
    EXPECT_EQ(dlg.sameGroupMembers(1), (std::set<int>{0, 1}));
}

TEST_F(DlgGroupTest, ClosingHidesAndReopeningShowsTheSameGroups)
{
    dlgGroup dlg;
    dlg.setCount(8);
    dlg.slot_group_changed(1, {1, 5});
    dlg.show();
    ASSERT_TRUE(dlg.isVisible());
    // The return value of close() is not decisive here; what counts is that the dialog is no
    // longer visible.
    EXPECT_TRUE(dlg.close() || !dlg.isVisible());
    EXPECT_FALSE(dlg.isVisible());
    dlg.show();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.sameGroupMembers(5), (std::set<int>{1, 5}));
}

} // namespace
